#include "provider/collect_step.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "provider/bounded_format.h"
#include "provider/cache_file.h"
#include "provider/cache_reader.h"
#include "provider/group_table.h"
#include "provider/wrapper_run.h"

namespace {

// Capacities, terminator included.
constexpr size_t kCacheNameCapacity = 1024;
constexpr size_t kCommandCapacity = 1024;

bool validInput(const GmGroupEntry &groupEntry, const GmCollectRequest &request) {
    if (strchr(request.requestID, '/') != nullptr) return false;
    if (groupEntry.group == GM_EPOCH && strlen(request.filters->famuuid) < 32) return false;
    if (groupEntry.group == GM_PACKET_REFERENCES && request.filters->concat[0] == '\0') return false;
    return true;
}

// A missing file is no error, nor a name that no file can have.  False when
// the file may still be there.
bool removeCache(const char *name, const ztrace::TraceHandle &trace) {
    TRACE_UNDER(trace);
    if (unlink(name) == 0 || errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
        return true;
    TRACE_ERROR_MSG("Could not remove cache %s", name);
    return false;
}

bool writeAll(int fd, const char *text, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The CONCAT value, exactly as it stands, for the script to read.
bool preWrite(const char *name, const char *concat) {
    int fd = gm_open_cache(name, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return false;
    bool ok = writeAll(fd, concat, strlen(concat));
    if (close(fd) != 0) ok = false;
    return ok;
}

}  // namespace

int gm_collect(const GmCollectRequest &request, const ztrace::TraceHandle &trace) {
    TRACE_UNDER(trace);
    const GmGroupEntry *groupEntry = gm_group_by_handle(request.handle);
    if (groupEntry == nullptr || request.requestID == nullptr) return 5;

    int code = 0;
    bool nameFormed = false;
    char cacheName[kCacheNameCapacity];
    char command[kCommandCapacity];
    const GmFilterValues &f = *request.filters;

    if (!validInput(*groupEntry, request)) {
        code = 6;
    } else {
        nameFormed = gm_format(cacheName, sizeof cacheName, "%s%s%s.log", request.cache_home,
                               groupEntry->cacheStem, request.requestID);
        bool commandFormed =
            groupEntry->group == GM_EPOCH
                ? gm_format(command, sizeof command, "%s %s %s %s %s", request.wrapperPath,
                            groupEntry->commandWord, request.requestID, f.famuuid, f.repuuid)
                : gm_format(command, sizeof command, "%s %s %s", request.wrapperPath,
                            groupEntry->commandWord, request.requestID);
        if (!nameFormed || !commandFormed) code = 5;
    }
    if (code == 0 && groupEntry->group == GM_PACKET_REFERENCES && !preWrite(cacheName, f.concat)) {
        TRACE_ERROR_MSG("Could not write cache %s", cacheName);
        code = 4;
    }

    // Yesterday's file of the same name must not pass for today's rows: one
    // that cannot be removed is answered as a cache the command did not
    // leave, and the command is not run for an answer that is decided.
    if (code == 0 && groupEntry->group != GM_PACKET_REFERENCES && !removeCache(cacheName, trace))
        code = 1;
    else if (code != 0) {
        TRACE_DETAIL_MSG("Invalid input data received");
    } else {

        const char *argv[6] = {request.wrapperPath, groupEntry->commandWord, request.requestID,
                               nullptr, nullptr, nullptr};
        if (groupEntry->group == GM_EPOCH) {
            argv[3] = f.famuuid;
            argv[4] = f.repuuid;
        }
        TRACE_DETAIL_MSG("Executing command %s", command);
        GmRunResult run = gm_run_wrapper(argv);
        int exitCode = run.code;
        if (run.kind == GM_RUN_NOT_STARTED) {
            TRACE_ERROR_MSG("Could not run %s: %s", request.wrapperPath, strerror(run.code));
            exitCode = GM_NOT_STARTED_EXIT_CODE;
        }
        bool cacheOpened = false;
        if (run.kind == GM_RUN_SIGNALLED) {
            TRACE_DETAIL_MSG("\nCommand ended by signal %d", run.code);
            // Whatever a killed command left is not used.
            code = groupEntry->group == GM_EPOCH_ALL ? 1 : groupEntry->failedExitCode;
        } else {
            TRACE_DETAIL_MSG("\nCommand returned with status %d", exitCode);
            if (groupEntry->group == GM_EPOCH_ALL && exitCode == 1)
                code = setValsFromCache(request.requestID, cacheName, groupEntry->widths, groupEntry->columns,
                                        groupEntry->group, true, &cacheOpened);
            else if (exitCode != 0 && groupEntry->failedExitCode != 0)
                code = groupEntry->failedExitCode;
            else
                code = setValsFromCache(request.requestID, cacheName, groupEntry->widths, groupEntry->columns,
                                        groupEntry->group, false, &cacheOpened);
        }
    }

    if (nameFormed) removeCache(cacheName, trace);
    return code;
}
