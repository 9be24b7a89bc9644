// BASE_Sleep: whole seconds, resumed after signals; a test's hook replaces it.
#include <errno.h>
#include <time.h>

#include "platform/framework/framework_control.h"
#include "util/framework.h"

namespace {
FW_SleepHook sleepHook = nullptr;
}

extern "C" void BASE_Sleep(int seconds) {
    // A hook gets the count as passed, zero and negative included, because the range check comes
    // after it.
    FW_SleepHook hook = __atomic_load_n(&sleepHook, __ATOMIC_ACQUIRE);
    if (hook) {
        hook(seconds);
        return;
    }
    if (seconds <= 0) return;
    struct timespec left = {seconds, 0};
    // nanosleep writes the unslept time back to left, so a signal costs no extra delay.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

extern "C" FW_SleepHook FW_SetSleepHook(FW_SleepHook hook) {
    return __atomic_exchange_n(&sleepHook, hook, __ATOMIC_ACQ_REL);
}
