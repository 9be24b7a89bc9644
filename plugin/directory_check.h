// The check of an installation directory, with the trace lines that say
// what is wrong with it; the caller shows the message that fits.
#ifndef ZUN_PLUGIN_DIRECTORY_CHECK_H
#define ZUN_PLUGIN_DIRECTORY_CHECK_H

#include "plugin/command_context.h"

namespace dsweep {

// fso_test's answer for dir: FSO_DIRECTORY for a directory; for FSO_NOTHING
// and any other answer the matching line is traced first.
int checkDirectory(const CommandContext &ctx, const char *dir);

}  // namespace dsweep

#endif
