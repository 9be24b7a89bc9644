// The local collection: the installation's script under bin/ with the
// collection options, "-noprompt" and the output directory.
#ifndef ZUN_PLUGIN_LOCAL_COMMAND_H
#define ZUN_PLUGIN_LOCAL_COMMAND_H

#include "plugin/command_context.h"
#include "plugin/command_line.h"
#include "plugin/options.h"

namespace dsweep {

// The command with no options at all: the script of the VANTOHOME
// installation, run with "-noprompt".
void buildDefaultCommand(const CommandContext &ctx, const char *vantoHome, CommandLine &cmd);

// Local collection with options; "-c" overrides the installation directory.
void buildLocalCommand(const CommandContext &ctx, const char *vantoHome,
                       const CommandOptions &options, CommandLine &cmd);

}  // namespace dsweep

#endif
