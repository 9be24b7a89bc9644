// Runs the installation's wrapper script as a child process, without a
// shell, and waits for it.
#ifndef GM_PROVIDER_WRAPPER_RUN_H
#define GM_PROVIDER_WRAPPER_RUN_H

enum GmRunKind {
    GM_RUN_EXITED,      // code holds the exit code
    GM_RUN_SIGNALLED,   // code holds the signal that ended it
    GM_RUN_NOT_STARTED, // code holds the errno of the failed start or wait
};

struct GmRunResult {
    GmRunKind kind;
    int code;
};

// The exit code that stands for a wrapper that could not be started: not 0,
// and not 1, which has a meaning of its own for some commands.
constexpr int GM_NOT_STARTED_EXIT_CODE = 127;

// argv[0] is the program path; argv ends with a null.  The child inherits the
// environment.  Waiting is retried when interrupted.
GmRunResult gm_run_wrapper(const char *const argv[]);

#endif
