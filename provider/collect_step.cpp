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
// The wrapper, the command word, the requestID, FAMUUID, REPUUID, null.
constexpr int kMostWrapperArguments = 6;

// One data request's run, formed before anything is started.
struct Run {
    char cacheName[kCacheNameCapacity];
    // The command as "Executing command" traces it.  The wrapper starts
    // from argv, without a shell; the text stays so that a command too long
    // for it is refused before it runs (code 5) and no trace shows a cut
    // command.
    char command[kCommandCapacity];
    const char *argv[kMostWrapperArguments];
};

bool validInput(const GmGroupEntry &groupEntry, const GmCollectRequest &request) {
    if (strchr(request.requestID, '/') != nullptr) return false;
    switch (groupEntry.inputCheck) {
    case GM_CHECK_NONE: return true;
    case GM_CHECK_FAMUUID_LENGTH: return strlen(request.filters->famuuid) >= GM_FAMUUID_MIN_LENGTH;
    case GM_CHECK_CONCAT_NOT_EMPTY: return request.filters->concat[0] != '\0';
    }
    return false;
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

// Checks the input, forms the cache file name, the arguments and the traced
// command, and writes what the group writes before its command.
// *nameFormed tells whether the cache file name was formed.
GmResultCode formRun(const GmGroupEntry &groupEntry, const GmCollectRequest &request, Run *run,
                     bool *nameFormed, const ztrace::TraceHandle &trace) {
    TRACE_UNDER(trace);
    *nameFormed = false;
    if (!validInput(groupEntry, request)) return GM_RC_INVALID_INPUT;

    const GmFilterValues &f = *request.filters;
    *nameFormed = gm_format(run->cacheName, sizeof run->cacheName, "%s%s%s.log", request.cache_home,
                            groupEntry.cacheStem, request.requestID);
    int n = 0;
    run->argv[n++] = request.wrapperPath;
    run->argv[n++] = groupEntry.commandWord;
    run->argv[n++] = request.requestID;
    if (groupEntry.uuidArguments) {
        run->argv[n++] = f.famuuid;
        run->argv[n++] = f.repuuid;
    }
    run->argv[n] = nullptr;
    // The arguments separated by single blanks.
    bool commandFormed = true;
    size_t used = 0;
    for (int i = 0; i < n && commandFormed; ++i) {
        commandFormed = gm_format(run->command + used, sizeof run->command - used, i == 0 ? "%s" : " %s",
                                  run->argv[i]);
        used += strlen(run->command + used);
    }
    if (!*nameFormed || !commandFormed) return GM_RC_NOT_FORMED;

    if (groupEntry.concatPreWrite && !preWrite(run->cacheName, f.concat)) {
        TRACE_ERROR_MSG("Could not write cache %s", run->cacheName);
        // Answered as a cache whose rows could not be given.
        return groupEntry.refusedRowCode;
    }
    return GM_RC_SEND_ROWS;
}

// Runs the formed command, waits for it and reads what it left, as the
// group's exit code rules say.
GmResultCode runAndRead(const GmGroupEntry &groupEntry, const GmCollectRequest &request,
                        const Run &run, const ztrace::TraceHandle &trace) {
    TRACE_UNDER(trace);
    // Yesterday's file of the same name must not pass for today's rows.  One
    // that cannot be removed is never read: the command still runs and its
    // exit code still decides, but where the file would be read the answer
    // is that of a cache the command did not leave.  A group that writes
    // its cache first has replaced it already.
    const bool staleKept = !groupEntry.concatPreWrite && !removeCache(run.cacheName, trace);

    TRACE_DETAIL_MSG("Executing command %s", run.command);
    GmRunResult ran = gm_run_wrapper(run.argv);
    int exitCode = ran.code;
    if (ran.kind == GM_RUN_NOT_STARTED) {
        TRACE_ERROR_MSG("Could not run %s: %s", request.wrapperPath, strerror(ran.code));
        exitCode = GM_NOT_STARTED_EXIT_CODE;
    }
    if (ran.kind == GM_RUN_SIGNALLED) {
        TRACE_DETAIL_MSG("\nCommand ended by signal %d", ran.code);
        // Whatever a killed command left is not used: a group whose exit
        // codes are no errors answers as if it left no cache.
        return groupEntry.failedExitCode != GM_RC_SEND_ROWS ? groupEntry.failedExitCode
                                                             : GM_RC_CACHE_MISSING;
    }
    TRACE_DETAIL_MSG("\nCommand returned with status %d", exitCode);
    bool statusRow = exitCode == 1 && groupEntry.statusRow != nullptr;
    if (!statusRow && exitCode != 0 && groupEntry.failedExitCode != GM_RC_SEND_ROWS)
        return groupEntry.failedExitCode;
    if (!statusRow && staleKept) return GM_RC_CACHE_MISSING;
    return static_cast<GmResultCode>(setValsFromCache(request.requestID, run.cacheName, groupEntry.widths,
                                                      groupEntry.columns, groupEntry.group, statusRow,
                                                      nullptr));
}

}  // namespace

GmResultCode gm_collect(const GmCollectRequest &request, const ztrace::TraceHandle &trace) {
    TRACE_UNDER(trace);
    const GmGroupEntry *groupEntry = gm_group_by_handle(request.handle);
    if (groupEntry == nullptr || request.requestID == nullptr) return GM_RC_NOT_FORMED;

    // Off the stack, as the provider's other large buffers are: it has one
    // thread, so one run at a time.
    static Run run;
    bool nameFormed = false;
    GmResultCode code = formRun(*groupEntry, request, &run, &nameFormed, trace);
    if (code != GM_RC_SEND_ROWS)
        TRACE_DETAIL_MSG("Invalid input data received");
    else
        code = runAndRead(*groupEntry, request, run, trace);

    if (nameFormed) removeCache(run.cacheName, trace);
    return code;
}
