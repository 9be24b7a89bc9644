// fso_test: what is at a path, following symbolic links.
#include <errno.h>
#include <sys/stat.h>

#include "plugin/host_interface.h"

extern "C" int fso_test(const char *path) {
    struct stat st;
    if (!path) return 3;
    if (stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? 2 : 3;
    if (S_ISDIR(st.st_mode)) return 0;
    if (S_ISREG(st.st_mode)) return 1;
    return 3;
}
