/*
 * Ends the command when a check fails. Each of the three entries first reports, by message or by
 * trace, and then goes through endProcess, which sets the flag and releases the options in one
 * place.
 */
#include "plugin/failure.h"

#include <stdlib.h>

#include "plugin/exports.h"
#include "plugin/options.h"

namespace dsweep {

const char kMessageFile[] = "wexdiagsweepErr.xml";

namespace {

[[noreturn]] void endProcess(const CommandContext &ctx) {
    if (ctx.flag) *ctx.flag = 'Y';
    // options is null until the scan starts and again after the normal release; releaseOptions
    // accepts that.
    releaseOptions(ctx.options);
    // exit ends the whole host process, so callers need no path for a return.
    exit(kFailureStatus);
}

}  // namespace

void failCommand(const CommandContext &ctx, const char *messageId, const char *param1,
                 const char *param2) {
    if (!param1) displayNoParamMsg(messageId, kMessageFile);
    else if (!param2) displayOneParamMsg(param1, messageId, kMessageFile);
    else displayTwoParamMsg(param1, param2, messageId, kMessageFile);
    endProcess(ctx);
}

void failTooLong(const CommandContext &ctx, const char *what, unsigned areaSize) {
    TRACE_UNDER(ctx.trace);
    TRACE_MSG("The %s would not fit in its %u-byte area; nothing is run.\n", what, areaSize);
    endProcess(ctx);
}

void failNoMemory(const CommandContext &ctx) {
    TRACE_UNDER(ctx.trace);
    TRACE_MSG("Not enough memory to read the options; nothing is run.\n");
    endProcess(ctx);
}

}  // namespace dsweep
