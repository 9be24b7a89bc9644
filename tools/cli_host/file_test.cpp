// fso_test: what is at a path, following symbolic links; the answers are
// named in the interface the plug-in shares.
#include <errno.h>
#include <sys/stat.h>

#include "plugin/host_interface.h"

extern "C" int fso_test(const char *path) {
    struct stat st;
    if (!path) return FSO_OTHER;
    if (stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? FSO_NOTHING : FSO_OTHER;
    if (S_ISDIR(st.st_mode)) return FSO_DIRECTORY;
    if (S_ISREG(st.st_mode)) return FSO_REGULAR_FILE;
    return FSO_OTHER;
}
