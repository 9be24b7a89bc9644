// Runs a test case in a forked child, for state that lives for the whole
// process (the client library's connection variables, the configuration
// map).  Assertions inside the body count: the child exits non-zero when
// any failed, and the parent reports that as one failure.
#ifndef ZUN_TESTS_SUPPORT_CHILD_PROCESS_H
#define ZUN_TESTS_SUPPORT_CHILD_PROCESS_H

#include <functional>

namespace testsupport {

// The child's wait status (as from waitpid).
int runInChildStatus(const std::function<void()> &body);

}  // namespace testsupport

// Use inside a TEST: the body runs in a child; its failures fail the test.
#define RUN_IN_CHILD(...)                                                       \
    do {                                                                        \
        int child_status_ = ::testsupport::runInChildStatus([&]() __VA_ARGS__); \
        EXPECT_TRUE(WIFEXITED(child_status_) && WEXITSTATUS(child_status_) == 0) \
            << "child case failed, wait status " << child_status_;              \
    } while (0)

#include <sys/wait.h>

#endif
