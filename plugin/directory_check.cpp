/*
 * Classifies a path with the host's fso_test and traces why it is no directory; the answer goes
 * back unchanged, so each caller decides how to fail.
 */
#include "plugin/directory_check.h"

#include "plugin/host_interface.h"

namespace dsweep {

int checkDirectory(const CommandContext &ctx, const char *dir) {
    TRACE_UNDER(ctx.trace);
    int kind = fso_test(dir);
    if (kind == FSO_NOTHING)
        TRACE_MSG("The specified VANTOHOME directory does not appear to exist:\n\"%s\"\n", dir);
    else if (kind != FSO_DIRECTORY)
        TRACE_MSG("The specified VANTOHOME value does not appear to be a directory:\n\"%s\"\n", dir);
    return kind;
}

}  // namespace dsweep
