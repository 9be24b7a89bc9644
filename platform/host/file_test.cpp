// fso_test: what is at a path, following symbolic links.
#include <errno.h>
#include <sys/stat.h>

#include "plugin/host_interface.h"

namespace {

// The results, as the plug-in reads them.
enum FileTestResult { kDirectory = 0, kRegularFile = 1, kNothingThere = 2, kSomethingElse = 3 };

}  // namespace

extern "C" int fso_test(const char *path) {
    struct stat st;
    if (!path) return kSomethingElse;
    if (stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? kNothingThere : kSomethingElse;
    if (S_ISDIR(st.st_mode)) return kDirectory;
    if (S_ISREG(st.st_mode)) return kRegularFile;
    return kSomethingElse;
}
