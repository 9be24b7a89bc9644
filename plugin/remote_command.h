// The remote collection: the Java client with the user's arguments, a user
// name and a password, and the CLASSPATH and PATH it needs.
#ifndef ZUN_PLUGIN_REMOTE_COMMAND_H
#define ZUN_PLUGIN_REMOTE_COMMAND_H

#include "plugin/bounded_text.h"
#include "plugin/command_context.h"
#include "plugin/command_line.h"
#include "plugin/options.h"

namespace dsweep {

// jarBase is PRYX_BASE + "/jars", or null when PRYX_BASE is not set.
void buildRemoteCommand(const CommandContext &ctx, const char *vantoHome,
                        const BoundedText *jarBase, int argc, char **argv,
                        const CommandOptions &options, CommandLine &cmd);

}  // namespace dsweep

#endif
