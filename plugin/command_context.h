// The state one run of the diagsweep command shares with its helpers: the
// command entry's trace (the helpers trace under the entry's name and level,
// with TRACE_UNDER), the host's flag, and what must be released before the
// process is ended.
#ifndef ZUN_PLUGIN_COMMAND_CONTEXT_H
#define ZUN_PLUGIN_COMMAND_CONTEXT_H

#include "util/trace.h"

namespace dsweep {

struct CommandOptions;

struct CommandContext {
    ztrace::TraceHandle trace;
    char *flag;               // the host's one-character flag, may be null
    CommandOptions *options;  // released before the process ends, may be null
};

}  // namespace dsweep

#endif
