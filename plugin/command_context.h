// The state one run of the diagsweep command shares with its helpers: the
// command entry's trace anchor and level (the helpers trace under the
// entry's name), the host's flag, and what must be released before the
// process is ended.
#ifndef ZUN_PLUGIN_COMMAND_CONTEXT_H
#define ZUN_PLUGIN_COMMAND_CONTEXT_H

#include "util/framework.h"

namespace dsweep {

struct CommandOptions;

struct CommandContext {
    TraceAnchor *anchor;
    int level;
    char *flag;               // the host's one-character flag, may be null
    CommandOptions *options;  // released before the process ends, may be null
};

}  // namespace dsweep

// A trace line of the command, written whatever the level.
#define DS_TRACE(ctx, ...) TRACE_Printf((ctx).anchor, __LINE__, __VA_ARGS__)
// A detail line of the command.
#define DS_TRACE_DETAIL(ctx, ...)                                   \
    do {                                                            \
        if ((ctx).level & TRACE_DETAIL)                             \
            TRACE_Printf((ctx).anchor, __LINE__, __VA_ARGS__);      \
    } while (0)

#endif
