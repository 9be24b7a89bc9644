/*
 * Builds the shell line that runs the installation's own script. Both builders show the collection
 * message, compose the script path, end the process if nothing exists there, and then append the
 * pieces to the caller's CommandLine. Neither runs the line; the command entry does that
 * afterwards.
 */
#include "plugin/local_command.h"

#include "plugin/directory_check.h"
#include "plugin/exports.h"
#include "plugin/failure.h"
#include "plugin/host_interface.h"
#include "plugin/message_ids.h"

namespace dsweep {

namespace {

const char kScript[] = "/bin/diagsweep";

// dir + "/bin/diagsweep" in the command line's area.
void scriptPath(const CommandContext &ctx, const char *dir, BoundedText &path) {
    if (!path.append(dir) || !path.append(kScript)) failTooLong(ctx, "diagsweep script path", kLineArea);
}

void finishCommand(const CommandContext &ctx, CommandLine &cmd) {
    // The appends before this are not checked one by one, so this call must follow the last of
    // them.
    if (cmd.overflowed()) failTooLong(ctx, "diagsweep command line", kLineArea);
}

}  // namespace

void buildDefaultCommand(const CommandContext &ctx, const char *vantoHome, CommandLine &cmd) {
    displayNoParamMsg(msgid::kLocalCollection, kMessageFile);
    char area[kLineArea];
    BoundedText script(area, sizeof area);
    scriptPath(ctx, vantoHome, script);
    // Only the answer that nothing exists stops the command here; any other answer lets the line
    // be built.
    if (fso_test(script.text()) == FSO_NOTHING) failCommand(ctx, msgid::kScriptMissing, vantoHome);
    cmd.appendWord("", script.text(), true);
    cmd.appendText(" -noprompt");
    finishCommand(ctx, cmd);
}

void buildLocalCommand(const CommandContext &ctx, const char *vantoHome,
                       const CommandOptions &options, CommandLine &cmd) {
    TRACE_UNDER(ctx.trace);
    displayNoParamMsg(msgid::kLocalCollection, kMessageFile);
    // The directory given with "-c" wins. It is checked below because the entry has checked only
    // VANTOHOME.
    const char *dir = options.installDir ? options.installDir : vantoHome;
    if (checkDirectory(ctx, dir) != FSO_DIRECTORY) failCommand(ctx, msgid::kInstallDirInvalid, dir);

    char area[kLineArea];
    BoundedText script(area, sizeof area);
    scriptPath(ctx, dir, script);
    TRACE_MSG("The local diagsweep script path :%s\n", script.text());
    if (fso_test(script.text()) == FSO_NOTHING) {
        TRACE_MSG("The diagsweep script does not appear to exist:\n\"%s\"\n", script.text());
        failCommand(ctx, msgid::kScriptMissing, script.text());
    }

    cmd.appendWord("", script.text(), true);
    for (int i = 0; i < options.collectionCount; ++i) {
        cmd.appendText(" ");
        // The scan gathers only words that do not begin with "-", so the dash is added here: the
        // word "abc" becomes "-abc".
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
