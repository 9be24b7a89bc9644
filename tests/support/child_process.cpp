/*
 * Forks so that whatever the body does to process-wide state ends with the child; only the exit
 * status carries the outcome back.
 */
#include "tests/support/child_process.h"

#include "tests/support/alloc_balance.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

int runInChildStatus(const std::function<void()> &body) {
    // Output still buffered at the fork would be copied into the child and printed by both
    // processes.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return -1;
    }
    if (pid == 0) {
        AllocMark mark = allocMark();
        body();
        runChildEnd();
        std::string held = heldSince(mark);
        if (!held.empty()) ADD_FAILURE() << "leak in the child: " << held;
        fflush(stdout);
        fflush(stderr);
        // _exit: the parent's atexit handlers and static objects are not ours
        // to run twice.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return status;
}

}  // namespace testsupport
