/*
 * Works out where the cache lies and which wrapper script to run, and leaves the verdict in ready.
 * gm_prepare sets ready first and afterwards only clears it, going on after a failure so that one
 * run traces further problems too. main closes the connection when ready is false and otherwise
 * passes cache_home and wrapperPath to the collection step.
 */
#include "provider/startup.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "provider/bounded_format.h"

namespace {

bool canOpenForReading(const char *path) {
    if (path[0] == '\0') return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool formatCacheHome(char *buffer, size_t capacity) {
    const char *dir = getenv(GM_CACHE_DIR_VARIABLE);
    if (dir == nullptr || dir[0] == '\0') return gm_format(buffer, capacity, "%s", GM_DEFAULT_CACHE_DIR);
    size_t length = strlen(dir);
    // The empty case has returned above, so length - 1 is a valid index. "/tmp/c" becomes
    // "/tmp/c/", and "/tmp/c/" stays as it is.
    return gm_format(buffer, capacity, dir[length - 1] == '/' ? "%s" : "%s/", dir);
}

}  // namespace

void gm_prepare(GmSetup *setup, const ztrace::TraceHandle &trace) {
    TRACE_UNDER(trace);
    setup->ready = true;
    setup->wrapperPath[0] = '\0';
    setup->script_home[0] = '\0';

    if (!formatCacheHome(setup->cache_home, sizeof setup->cache_home)) {
        TRACE_ERROR_MSG("sprintf failed to create cache_home");
        setup->ready = false;
    }

    // Empty names no installation: it would make the wrapper paths absolute
    // from the root.
    setup->neb_home = getenv("VANTOHOME");
    if (setup->neb_home != nullptr && setup->neb_home[0] == '\0') setup->neb_home = nullptr;
    if (setup->neb_home == nullptr) {
        TRACE_ERROR_MSG("VANTOHOME must be defined.");
        setup->ready = false;
    } else if (gm_format(setup->wrapperPath, sizeof setup->wrapperPath, "%s/li6263/rc/bin/unix_wrap",
                         setup->neb_home) &&
               canOpenForReading(setup->wrapperPath)) {
        // The li6263 wrapper wins whenever it is readable.
    } else if (!gm_format(setup->wrapperPath, sizeof setup->wrapperPath,
                          "%s/lx8266/rc/bin/unix_wrap", setup->neb_home)) {
        TRACE_ERROR_MSG("VANTOHOME is too long for the unix_wrap path");
        setup->ready = false;
    }

    // script_home has 1024 bytes against 2048 for wrapperPath: the blank and the terminator leave
    // 1022 for the path, and a longer one fails here.
    if (!gm_format(setup->script_home, sizeof setup->script_home, "%s ", setup->wrapperPath)) {
        TRACE_ERROR_MSG("sprintf failed to create script_home");
        setup->ready = false;
    } else {
        TRACE_ERROR_MSG("script_home is: %s", setup->script_home);
    }

    // The lx8266 path has only been formatted so far, so this is its first test. Without VANTOHOME
    // the path is empty, which canOpenForReading refuses.
    if (!canOpenForReading(setup->wrapperPath)) {
        TRACE_ERROR_MSG("Cannot find unix_wrap script");
        setup->ready = false;
    }

    TRACE_ERROR_MSG("cache_home is %s", setup->cache_home);
    TRACE_ERROR_MSG("script_home is %s", setup->script_home);
}
