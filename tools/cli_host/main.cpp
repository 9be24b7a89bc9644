// cli_host: a command-line host that loads plug-ins and runs one command.
//
//     cli_host -l PLUGIN [-l PLUGIN]... [-e NAME]... [-r MODE] COMMAND [ARGUMENT]...
//
// Each plug-in is loaded and its registration entry cnt1entd called; the
// command is found by name and run with the vector: host program, command
// name, arguments.  When it returns the host exits with the command's exit
// status; with "-e" it first unloads the plug-ins and prints each named
// variable as NAME=value (or "NAME unset"), to show what the command left
// in the environment outlives the plug-in.  The command's third argument points to
// a reply text ("pending"); "-r null" passes a null pointer instead and
// "-r nulltext" a pointer to a null text.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <string>

#include "tools/cli_host/call_log.h"
#include "tools/cli_host/module_registry.h"
#include "util/build_id.h"

ZUN_DEFINE_BUILD_INFO()

namespace {

constexpr int kMaxPlugins = 16;
constexpr int kMaxShown = 16;

// The command's flag, and whether the command came back: a command that
// ends the process itself still leaves a record of the flag it set.
char commandFlag = 'N';
bool commandReturned = false;

void recordEndInsideCommand() {
    if (!commandReturned) host::logCall(std::string("ended inside the command, flag ") + commandFlag);
}

const char kUsage[] = "usage: cli_host -l PLUGIN [-l PLUGIN]... [-e NAME]... [-r null|nulltext] COMMAND "
                      "[ARGUMENT]...\n";

const char kHelp[] =
    "\n"
    "A command-line host for plug-ins: loads each PLUGIN (a shared library), calls its\n"
    "registration entry cnt1entd, finds COMMAND among the commands registered and runs\n"
    "it with the vector: host program, command name, ARGUMENTs.  Exits with the\n"
    "command's status; a plug-in that ends the process on a failed check leaves 8.\n"
    "\n"
    "  -l PLUGIN   load a plug-in (repeatable)\n"
    "  -e NAME     after the command, unload the plug-ins and print NAME=value or\n"
    "              \"NAME unset\" (repeatable)\n"
    "  -r MODE     test aid: the reply argument is a null pointer (null) or points to\n"
    "              a null text (nulltext)\n"
    "  --version   the version and the build identification\n"
    "  --help      this text\n"
    "\n"
    "Environment:\n"
    "  CLI_HOST_MESSAGES  the folder of the message catalog wexdiagsweepErr.xml (else\n"
    "                     messages/ beside this program)\n"
    "  CLI_HOST_CALL_LOG  a file that records every host call\n"
    "\n"
    "Example: VANTOHOME=DIR PRYX_BASE=DIR/base cli_host -l diagsweep.so diagsweep -o all\n";

int usage() {
    fputs(kUsage, stderr);
    return 2;
}

void *loadPlugin(const char *path) {
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        fprintf(stderr, "cli_host: cannot load %s: %s\n", path, dlerror());
        return nullptr;
    }
    auto registration = reinterpret_cast<int (*)(void)>(dlsym(handle, "cnt1entd"));
    if (!registration) {
        fprintf(stderr, "cli_host: %s has no cnt1entd\n", path);
        dlclose(handle);
        return nullptr;
    }
    int rc = registration();
    if (rc != 0) {
        fprintf(stderr, "cli_host: %s refused to register (%d)\n", path, rc);
        dlclose(handle);
        return nullptr;
    }
    return handle;
}

// A shell status as a process exit status.
int exitStatusOf(int status) {
    if (status == -1) return 1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    void *plugins[kMaxPlugins];
    int pluginCount = 0;
    const char *shown[kMaxShown];
    int shownCount = 0;
    const char *replyMode = "";
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("cli_host %s\n", ZUN_VERSION);
        for (const char *const *entry = zun_build_info(); *entry != nullptr; ++entry) printf("%s\n", *entry);
        return 0;
    }
    int i = 1;
    for (; i < argc; ++i) {
        if (strcmp(argv[i], "-l") == 0 && i + 1 < argc && pluginCount < kMaxPlugins) {
            void *handle = loadPlugin(argv[++i]);
            if (!handle) return 2;
            plugins[pluginCount++] = handle;
        } else if (strcmp(argv[i], "-e") == 0 && i + 1 < argc && shownCount < kMaxShown) {
            shown[shownCount++] = argv[++i];
        } else if (strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
            replyMode = argv[++i];
        } else {
            break;
        }
    }
    if (i >= argc) return usage();
    const char *name = argv[i];
    const HostCommand *command = host::findCommand(name);
    if (!command) {
        fprintf(stderr, "cli_host: no command %s\n", name);
        return 2;
    }

    // The command sees: host program, command name, then the user's arguments.
    int commandArgc = argc - i + 1;
    char **commandArgv = static_cast<char **>(calloc(static_cast<size_t>(commandArgc) + 1, sizeof(char *)));
    if (!commandArgv) return 2;
    commandArgv[0] = argv[0];
    for (int k = 1; k < commandArgc; ++k) commandArgv[k] = argv[i + k - 1];
    char reply[] = "pending";
    char *replyText = strcmp(replyMode, "nulltext") == 0 ? nullptr : reply;
    char **replyArg = strcmp(replyMode, "null") == 0 ? nullptr : &replyText;
    atexit(recordEndInsideCommand);
    int status = command->entry(commandArgc, commandArgv, replyArg, nullptr, nullptr, nullptr, &commandFlag);
    commandReturned = true;
    free(commandArgv);
    host::logCall("returned " + std::to_string(status) + " flag " + commandFlag + " text [" +
                  (replyText ? replyText : "<null>") + "]");

    // Otherwise the plug-ins stay loaded until the process ends.
    if (shownCount > 0)
        for (int p = pluginCount - 1; p >= 0; --p) dlclose(plugins[p]);
    for (int s = 0; s < shownCount; ++s) {
        const char *value = getenv(shown[s]);
        if (value) printf("%s=%s\n", shown[s], value);
        else printf("%s unset\n", shown[s]);
    }
    return exitStatusOf(status);
}
