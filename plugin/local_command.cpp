#include "plugin/local_command.h"

#include "plugin/directory_check.h"
#include "plugin/exports.h"
#include "plugin/failure.h"
#include "plugin/host_interface.h"

namespace dsweep {

namespace {

const char kScript[] = "/bin/diagsweep";
const char kLocalInfo[] = "113I@S";

// dir + "/bin/diagsweep" in the command line's area.
void scriptPath(const CommandContext &ctx, const char *dir, BoundedText &path) {
    if (!path.append(dir) || !path.append(kScript)) failTooLong(ctx, "diagsweep script path", kLineArea);
}

void finishCommand(const CommandContext &ctx, CommandLine &cmd) {
    if (cmd.overflowed()) failTooLong(ctx, "diagsweep command line", kLineArea);
}

}  // namespace

void buildDefaultCommand(const CommandContext &ctx, const char *vantoHome, CommandLine &cmd) {
    displayNoParamMsg(kLocalInfo, kMessageFile);
    char area[kLineArea];
    BoundedText script(area, sizeof area);
    scriptPath(ctx, vantoHome, script);
    if (fso_test(script.text()) == 2) failCommand(ctx, "115E@S@1@", vantoHome);
    cmd.appendWord("", script.text(), true);
    cmd.appendText(" -noprompt");
    finishCommand(ctx, cmd);
}

void buildLocalCommand(const CommandContext &ctx, const char *vantoHome,
                       const CommandOptions &options, CommandLine &cmd) {
    TRACE_UNDER(ctx.trace);
    displayNoParamMsg(kLocalInfo, kMessageFile);
    const char *dir = options.installDir ? options.installDir : vantoHome;
    if (checkDirectory(ctx, dir) != 0) failCommand(ctx, "117E@S@1@", dir);

    char area[kLineArea];
    BoundedText script(area, sizeof area);
    scriptPath(ctx, dir, script);
    TRACE_MSG("The local diagsweep script path :%s\n", script.text());
    if (fso_test(script.text()) == 2) {
        TRACE_MSG("The diagsweep script does not appear to exist:\n\"%s\"\n", script.text());
        failCommand(ctx, "115E@S@1@", script.text());
    }

    cmd.appendWord("", script.text(), true);
    for (int i = 0; i < options.collectionCount; ++i) {
        cmd.appendText(" ");
        cmd.appendWord("-", options.collectionOptions[i]);
    }
    cmd.appendText(" -noprompt");
    if (options.directory) {
        cmd.appendText(" ");
        cmd.appendQuoted(options.directory);
    }
    finishCommand(ctx, cmd);
    TRACE_MSG("The local diagsweep command to execute :%s\n", cmd.shown());
}

}  // namespace dsweep
