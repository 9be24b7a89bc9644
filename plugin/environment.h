// The remote client's environment: CLASSPATH from the jar directory and its
// five jars, PATH with the Java home's bin directories in front.  Both are
// set with setenv, which keeps its own copy: nothing set here points into
// this library, which the host may unload.
#ifndef ZUN_PLUGIN_ENVIRONMENT_H
#define ZUN_PLUGIN_ENVIRONMENT_H

#include "plugin/command_context.h"

namespace dsweep {

// jarDir ends with "/".  Every jar must be a regular file.
void setClassPath(const CommandContext &ctx, const char *jarDir);

// Does nothing for an empty Java home.
void prependJavaHomeToPath(const CommandContext &ctx, const char *javaHome);

}  // namespace dsweep

#endif
