// The failing allocator is what makes out-of-memory tests meaningful
// everywhere, so its counting and arming are checked here.
#include "tests/support/failing_alloc.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "util/mem.h"

namespace {

// Attempts n allocations; a string of '1' (granted) and '0' (refused).
std::string attempt(int n) {
    std::string outcome;
    for (int i = 0; i < n; ++i) {
        void *p = zun_malloc(8);
        outcome += p ? '1' : '0';
        // A refused allocation leaves p null, which zun_free accepts, so the loop holds no block
        // from one step to the next.
        zun_free(p);
    }
    return outcome;
}

TEST(FailingAllocTest, FailsChosenAllocations) {
    struct Case {
        int nth;
        bool fromThenOn;
        const char *outcome;
    } cases[] = {
        {0, false, "11111"}, {1, false, "01111"}, {3, false, "11011"}, {3, true, "11000"}, {1, true, "00000"},
    };
    for (const Case &c : cases) {
        testsupport::FailingAlloc fail(c.nth, c.fromThenOn);
        EXPECT_EQ(c.outcome, attempt(5)) << c.nth << (c.fromThenOn ? " onward" : "");
        // Refused requests count too: with {3, true} three of the five calls fail and
        // allocations() is still 5.
        EXPECT_EQ(5, fail.allocations());
    }
    EXPECT_EQ("11", attempt(2)) << "the gate is gone with the guard";
}

TEST(FailingAllocTest, RearmsRelativeToNow) {
    testsupport::FailingAlloc fail;
    EXPECT_EQ("111", attempt(3));
    // The position counts from this call, not from the guard's start: three allocations have gone
    // by, so 2 means the fifth overall and attempt(4) reads 1011.
    fail.failNth(2);
    EXPECT_EQ("1011", attempt(4));
    fail.failNth(1, true);
    EXPECT_EQ("00", attempt(2));
    fail.disarm();
    EXPECT_EQ("1", attempt(1));
    // The total runs on across re-arming: 3 + 4 + 2 + 1 = 10 requests, of which 1 + 2 were
    // refused.
    EXPECT_EQ(10, fail.allocations());
    EXPECT_EQ(3, fail.failures());
    char *copy = zun_strdup("x");  // every allocation entry counts
    zun_free(copy);
    zun_free(zun_calloc(2, 4));
    zun_free(zun_realloc(nullptr, 4));
    EXPECT_EQ(13, fail.allocations());
}

TEST(FailingAllocTest, FailEachAllocationWalksEveryStep) {
    std::vector<std::string> runs;
    // The callback runs four times, refusing allocation 1, 2, 3 and then none; the result is the 3
    // allocations of the unrefused run.
    int clean = testsupport::failEachAllocation([&](int) { runs.push_back(attempt(3)); });
    EXPECT_EQ(3, clean);
    EXPECT_EQ((std::vector<std::string>{"011", "101", "110", "111"}), runs);
}

}  // namespace
