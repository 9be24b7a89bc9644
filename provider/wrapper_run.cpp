/*
 * Starts the wrapper directly with posix_spawn and blocks until that one child ends, telling a
 * failed start from an exit or a signal.
 */
#include "provider/wrapper_run.h"

#include <errno.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

GmRunResult gm_run_wrapper(const char *const argv[]) {
    pid_t pid = 0;
    // posix_spawn takes char *const[]; it does not write through them.
    int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char *const *>(argv), environ);
    if (rc != 0) return {GM_RUN_NOT_STARTED, rc};
    int status = 0;
    for (;;) {
        pid_t got = waitpid(pid, &status, 0);
        if (got == pid) break;
        if (got < 0 && errno == EINTR) continue;
        return {GM_RUN_NOT_STARTED, errno};
    }
    // Without WUNTRACED, waitpid does not report a stopped child, so what is not a signal is an
    // exit.
    if (WIFSIGNALED(status)) return {GM_RUN_SIGNALLED, WTERMSIG(status)};
    return {GM_RUN_EXITED, WEXITSTATUS(status)};
}
