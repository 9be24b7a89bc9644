// BASE_Lock: a futex lock in the block's first word, so an all-zero block is
// an unlocked lock.  0 free, 1 held, 2 held with waiters.  Destroying sets
// the word back to 0, which is also what makes a destroyed lock usable again
// and a second destroy harmless.
#include <limits.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "util/framework.h"

namespace {

void futexWait(volatile int *word, int expected) {
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake(volatile int *word, int count) {
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace

extern "C" void BASE_GetLock(BASE_Lock *lock) {
    if (!lock) return;
    int seen = 0;
    if (__atomic_compare_exchange_n(&lock->word, &seen, 1, false, __ATOMIC_ACQUIRE,
                                    __ATOMIC_RELAXED))
        return;
    if (seen != 2) seen = __atomic_exchange_n(&lock->word, 2, __ATOMIC_ACQUIRE);
    while (seen != 0) {
        futexWait(&lock->word, 2);
        seen = __atomic_exchange_n(&lock->word, 2, __ATOMIC_ACQUIRE);
    }
}

extern "C" void BASE_ReleaseLock(BASE_Lock *lock) {
    if (!lock) return;
    if (__atomic_exchange_n(&lock->word, 0, __ATOMIC_RELEASE) == 2) futexWake(&lock->word, 1);
}

extern "C" void BASE_DestroyLock(BASE_Lock *lock) {
    if (!lock) return;
    // Nobody should be waiting; if someone is, let them go rather than hang.
    if (__atomic_exchange_n(&lock->word, 0, __ATOMIC_RELEASE) == 2) futexWake(&lock->word, INT_MAX);
}
