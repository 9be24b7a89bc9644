// How a failed check ends the command: its message is shown, the host's
// flag is set and the host process ends with status 8.
#ifndef ZUN_PLUGIN_FAILURE_H
#define ZUN_PLUGIN_FAILURE_H

#include "plugin/command_context.h"

namespace dsweep {

constexpr int kFailureStatus = 8;
extern const char kMessageFile[];  // "wexdiagsweepErr.xml"

// Shows messageId with the parameters that are not null (param2 only with
// param1), then ends the process.
[[noreturn]] void failCommand(const CommandContext &ctx, const char *messageId,
                              const char *param1 = nullptr, const char *param2 = nullptr);

// A built text that would not fit its area: traced by what it is, and the
// process ends without running anything.
[[noreturn]] void failTooLong(const CommandContext &ctx, const char *what, unsigned areaSize);

// Memory ran out while reading the options.
[[noreturn]] void failNoMemory(const CommandContext &ctx);

}  // namespace dsweep

#endif
