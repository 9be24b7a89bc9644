#include "plugin/remote_command.h"

#include <stdlib.h>
#include <string.h>

#include "plugin/environment.h"
#include "plugin/failure.h"
#include "plugin/host_interface.h"
#include "plugin/message_ids.h"

namespace dsweep {

namespace {

const char kClientCommand[] = "java  com.zarn.merova.neb.diagsweep.DiagSweep";
const char kNoJarDirectory[] = "Can not locate the jar files directory needed by this command.";
constexpr int kPromptLength = 50;

void lookUpJavaHome(const CommandContext &ctx, const char *vantoHome, BoundedText &javaHome,
                    char *area) {
    TRACE_UNDER(ctx.trace);
    HostString install = {const_cast<char *>(vantoHome), strlen(vantoHome) + 1};
    area[0] = '\0';
    HostString found = {area, kShortArea};
    int length = getJavaHome(&install, &found);
    area[kShortArea - 1] = '\0';
    if (length >= static_cast<int>(kShortArea)) failTooLong(ctx, "Java home", kShortArea);
    if (length > 0) javaHome.append(area);
    TRACE_MSG("JavaHome = \"%s\"\n", javaHome.text());
}

// The jar directory, checked, with "/" appended.
void jarDirectory(const CommandContext &ctx, const BoundedText *jarBase, BoundedText &jarDir) {
    TRACE_UNDER(ctx.trace);
    if (!jarBase) {
        TRACE_MSG("%s\n", kNoJarDirectory);
        failCommand(ctx, msgid::kJarDirectoryMissing, "PRYX_BASE");
    }
    if (jarBase->overflowed()) failTooLong(ctx, "jar files directory", kShortArea);
    if (fso_test(jarBase->text()) != FSO_DIRECTORY) {
        TRACE_MSG("%s\n", kNoJarDirectory);
        failCommand(ctx, msgid::kJarDirectoryMissing, jarBase->text());
    }
    if (!jarDir.append(jarBase->text()) || !jarDir.appendChar('/'))
        failTooLong(ctx, "jar files directory", kLineArea);
    TRACE_MSG("Jar file location: \"%s\"\n", jarDir.text());
}

// Every argument from index 2 on but a "-u" or "-p" that counts as not
// given, whose prompted pair follows: one beginning with "-" as a shell
// word, any other as a quoted value.  The
// traced copy masks the word after every password option, whatever the
// scan took it for: "-s -p SECRET" gives the server "-p", yet SECRET was
// typed as a password.
void appendUserArguments(int argc, char **argv, CommandLine &cmd) {
    for (int i = 2; i < argc && argv[i]; ++i) {
        const char *arg = argv[i];
        if (isPromptedOption(arg) && isValuelessOption(argc, argv, i)) continue;
        bool dash = arg[0] == '-';
        bool secret = i > 2 && isPasswordOption(argv[i - 1]);
        cmd.appendText(" ");
        if (secret && dash) cmd.appendSecretWord(arg);
        else if (secret) cmd.appendSecretQuoted(arg);
        else if (dash) cmd.appendWord("", arg);
        else cmd.appendQuoted(arg);
    }
}

// A prompted answer is wiped before its memory goes back.
void releaseAnswer(char *answer) {
    if (!answer) return;
    volatile char *p = answer;
    while (*p) *p++ = '\0';
    free(answer);
}

void appendPrompted(const CommandOptions &options, CommandLine &cmd) {
    if (!options.userGiven) {
        char *user = getUserName(kPromptLength, 0);
        cmd.appendText(" -u ");
        cmd.appendQuoted(user ? user : "");
        releaseAnswer(user);
    }
    if (!options.passwordGiven) {
        char *password = getPassword(kPromptLength);
        cmd.appendText(" -p ");
        cmd.appendSecretQuoted(password ? password : "");
        releaseAnswer(password);
    }
}

}  // namespace

void buildRemoteCommand(const CommandContext &ctx, const char *vantoHome,
                        const BoundedText *jarBase, int argc, char **argv,
                        const CommandOptions &options, CommandLine &cmd) {
    char javaHomeArea[kShortArea];
    char foundArea[kShortArea];
    BoundedText javaHome(javaHomeArea, sizeof javaHomeArea);
    lookUpJavaHome(ctx, vantoHome, javaHome, foundArea);

    char jarDirArea[kLineArea];
    BoundedText jarDir(jarDirArea, sizeof jarDirArea);
    jarDirectory(ctx, jarBase, jarDir);
    setClassPath(ctx, jarDir.text());

    cmd.appendText(kClientCommand);
    appendUserArguments(argc, argv, cmd);
    appendPrompted(options, cmd);
    if (cmd.overflowed()) failTooLong(ctx, "Java client command line", kLineArea);

    prependJavaHomeToPath(ctx, javaHome.text());
}

}  // namespace dsweep
