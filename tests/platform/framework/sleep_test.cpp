// BASE_Sleep with and without a hook.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <thread>

#include "platform/framework/framework_control.h"
#include "tests/support/sleep_recorder.h"
#include "util/framework.h"

namespace {

// Times BASE_Sleep on the monotonic clock, once with a recorder standing in for the sleep and once
// with a real sleep that a timer signal interrupts.
double now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST(BaseSleep, RecorderReplacesTheSleepFromAnyThread) {
    double start = now();
    {
        testsupport::SleepRecorder recorder;
        BASE_Sleep(30);
        std::thread other([] { BASE_Sleep(2); });
        other.join();
        BASE_Sleep(0);
        EXPECT_EQ(std::vector<int>({30, 2, 0}), recorder.sleeps());
    }
    // The calls ask for 32 seconds in all, so finishing under 5 shows that none of them really
    // slept.
    EXPECT_LT(now() - start, 5.0);
    EXPECT_EQ(nullptr, FW_SetSleepHook(nullptr));  // the recorder put the old hook back
}

void onAlarm(int) {}

TEST(BaseSleep, RealSleepResumesAfterASignal) {
    struct sigaction action = {};
    action.sa_handler = onAlarm;  // no SA_RESTART: nanosleep sees EINTR
    struct sigaction old;
    ASSERT_EQ(0, sigaction(SIGALRM, &action, &old));
    struct itimerval timer = {};
    // The alarm fires once, 0.2 s into the one-second sleep. A sleep that gave up at the signal
    // would measure about 0.2 and miss the lower bound.
    timer.it_value.tv_usec = 200000;
    setitimer(ITIMER_REAL, &timer, nullptr);
    double start = now();
    BASE_Sleep(1);
    double slept = now() - start;
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_GE(slept, 0.99);
    EXPECT_LT(slept, 3.0);
}

}  // namespace
