// BASE_Lock: from an all-zero block, after a destroy, under contention.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "util/framework.h"

namespace {

BASE_Lock zeroLock;  // static: all zero, never initialised

TEST(BaseLock, ZeroBlockDestroyAndReuse) {
    BASE_DestroyLock(&zeroLock);  // never used: harmless
    BASE_GetLock(&zeroLock);
    BASE_ReleaseLock(&zeroLock);
    BASE_DestroyLock(&zeroLock);
    BASE_DestroyLock(&zeroLock);  // twice: harmless
    BASE_GetLock(&zeroLock);      // works again after the destroys
    BASE_ReleaseLock(&zeroLock);
    BASE_GetLock(&zeroLock);
    BASE_ReleaseLock(&zeroLock);
    BASE_DestroyLock(&zeroLock);
    BASE_Lock zero = {};
    EXPECT_EQ(0, memcmp(&zero, &zeroLock, sizeof zero));
}

// Cycles of open (first use), contended use, close (destroy), as the client
// library does at every connection.
TEST(BaseLock, ExcludesAcrossThreadsInEveryLifeOfTheBlock) {
    static BASE_Lock lock;
    for (int life = 0; life < 3; ++life) {
        long counter = 0;  // plain: only the lock protects it
        const int threads = 4, rounds = 20000;
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (int i = 0; i < rounds; ++i) {
                    BASE_GetLock(&lock);
                    long seen = counter;
                    if (i % 64 == 0) std::this_thread::yield();
                    counter = seen + 1;
                    BASE_ReleaseLock(&lock);
                }
            });
        for (std::thread &t : pool) t.join();
        EXPECT_EQ(static_cast<long>(threads) * rounds, counter) << "life " << life;
        BASE_DestroyLock(&lock);
    }
}

}  // namespace
