// The check of an installation directory, with the trace lines that say
// what is wrong with it; the caller shows the message that fits.
#ifndef ZUN_PLUGIN_DIRECTORY_CHECK_H
#define ZUN_PLUGIN_DIRECTORY_CHECK_H

#include "plugin/command_context.h"

namespace dsweep {

// fso_test's answer for dir: 0 for a directory; for 2 (nothing there) and
// any other answer the matching line is traced first.
int checkDirectory(const CommandContext &ctx, const char *dir);

}  // namespace dsweep

#endif
