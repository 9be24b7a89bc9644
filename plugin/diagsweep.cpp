// The diagsweep command entry: checks the installation, builds the local or
// remote command line and runs it through the system shell.
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "plugin/directory_check.h"
#include "plugin/exports.h"
#include "plugin/failure.h"
#include "plugin/help.h"
#include "plugin/local_command.h"
#include "plugin/host_interface.h"
#include "plugin/message_ids.h"
#include "plugin/remote_command.h"
#include "util/trace.h"

namespace dsweep {

namespace {

// VANTOHOME must name an existing directory; every other outcome ends here.
void checkVantoHome(const CommandContext &ctx, const char *home) {
    TRACE_UNDER(ctx.trace);
    if (!home || !*home) {
        TRACE_MSG("The VANTOHOME environment variable must be set before running this command.\n");
        failCommand(ctx, msgid::kVantoHomeMissing, "VANTOHOME");
    }
    int kind = checkDirectory(ctx, home);
    if (kind == FSO_NOTHING) failCommand(ctx, msgid::kVantoHomeNotFound, "VANTOHOME", home);
    if (kind != FSO_DIRECTORY) failCommand(ctx, msgid::kVantoHomeNotDirectory, "VANTOHOME", home);
    // The line "VANTOHOME is set to "<value>".\n" written as "%s\n": its
    // own newline and the one every line gets.
    TRACE_MSG("VANTOHOME is set to \"%s\".\n\n", home);
}

// Input typed ahead of the command belongs to no one: the collection must
// not read it as an answer.
void discardPendingInput() {
    __fpurge(stdin);
    if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace

}  // namespace dsweep

extern "C" int diagsweep(int argc, char **argv, char **text, void *, void *, void *, char *flag) {
    TRACE_FUNCTION("diagsweep");
    using namespace dsweep;
    if (isHelpRequest(argc, argv)) {
        fputs(kHelpText, stdout);
        fflush(stdout);
        if (text && *text) (*text)[0] = '\0';
        TRACE_RETURN(0);
    }
    CommandOptions options;
    CommandContext ctx = {TRACE_HANDLE(), flag, nullptr};

    const char *base = BASE_GetEnv("PRYX_BASE", nullptr);
    char jarBaseArea[kShortArea];
    BoundedText jarBase(jarBaseArea, sizeof jarBaseArea);
    if (base && jarBase.append(base)) jarBase.append("/jars");

    const char *home = getenv("VANTOHOME");
    checkVantoHome(ctx, home);

    CommandLine cmd;
    if (argc <= 2 || !argv) {
        buildDefaultCommand(ctx, home, cmd);
    } else {
        ctx.options = &options;
        if (!scanOptions(ctx, argc, argv, &options)) failNoMemory(ctx);
        if (isRemote(options))
            buildRemoteCommand(ctx, home, base ? &jarBase : nullptr, argc, argv, options, cmd);
        else
            buildLocalCommand(ctx, home, options, cmd);
        releaseOptions(&options);
        ctx.options = nullptr;
    }

    if (flag) *flag = 'Y';
    TRACE_MSG("Executing the following command string: \n%s\n", cmd.shown());
    discardPendingInput();
    int status = system(cmd.command());
    if (status == 0 && text && *text) (*text)[0] = '\0';
    TRACE_RETURN(status);
}
