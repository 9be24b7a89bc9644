// getJavaHome: the installation's bundled Java directory ("java" under the
// installation directory), else JAVA_HOME, else the home of the first java
// on PATH (symbolic links resolved, "/bin/java" and a trailing "/jre"
// removed).
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "plugin/host_interface.h"

namespace {

bool isDirectory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isExecutableFile(const std::string &path) {
    struct stat st;
    // The regular file test matters because directories usually carry the execute bit too, and
    // access alone would accept them.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool endsWith(const std::string &text, const char *tail) {
    size_t n = strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

std::string homeOfJavaOnPath() {
    const char *path = getenv("PATH");
    if (!path) return std::string();
    std::string entries(path);
    size_t start = 0;
    // The comparison includes the size itself, so that an empty PATH or a trailing colon still
    // yields one last, empty entry.
    while (start <= entries.size()) {
        size_t end = entries.find(':', start);
        if (end == std::string::npos) end = entries.size();
        std::string dir = entries.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string java = dir + "/java";
        if (isExecutableFile(java)) {
            char resolved[PATH_MAX];
            // The first executable java decides. If it cannot be resolved, or does not resolve to
            // a path ending in /bin/java, the result is empty and later entries are not tried.
            if (!realpath(java.c_str(), resolved)) return std::string();
            std::string home(resolved);
            if (!endsWith(home, "/bin/java")) return std::string();
            home.resize(home.size() - strlen("/bin/java"));
            // For example /opt/jdk/jre/bin/java becomes /opt/jdk/jre and then /opt/jdk.
            if (endsWith(home, "/jre")) home.resize(home.size() - strlen("/jre"));
            return home;
        }
        start = end + 1;
    }
    return std::string();
}

std::string findJavaHome(const char *installDir) {
    if (installDir && *installDir) {
        std::string bundled = std::string(installDir) + "/java";
        if (isDirectory(bundled)) return bundled;
    }
    const char *javaHome = getenv("JAVA_HOME");
    if (javaHome && *javaHome) return javaHome;
    return homeOfJavaOnPath();
}

}  // namespace

// Returns the length of the path without its terminator, 0 when no home was found, or -1 without a
// usable buffer. The length is returned even when the path does not fit, and the buffer then holds
// an empty text, so a caller must compare the result with the size.
extern "C" int getJavaHome(const HostString *installDir, HostString *javaHome) {
    if (!javaHome || !javaHome->text || javaHome->size == 0) return -1;
    javaHome->text[0] = '\0';
    std::string found = findJavaHome(installDir ? installDir->text : nullptr);
    // Strictly less, to leave room for the terminator: a path of 8 characters needs a size of at
    // least 9.
    if (found.size() < javaHome->size) memcpy(javaHome->text, found.c_str(), found.size() + 1);
    return static_cast<int>(found.size());
}
