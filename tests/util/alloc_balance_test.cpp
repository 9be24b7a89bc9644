// The leak check that every test program runs: the seam's counts, the
// report of what a test still holds, and its wiring into test programs and
// child cases.
#include "tests/support/alloc_balance.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/child_process.h"
#include "tests/support/failing_alloc.h"
#include "util/mem.h"

namespace {

using testsupport::allocMark;
using testsupport::heldSince;

struct CountCase {
    const char *name;
    std::function<void()> calls;
    unsigned long allocated, released;
};

TEST(AllocBalance, SeamCountsEveryBlockHandedOutAndTakenBack) {
    const CountCase cases[] = {
        {"malloc then free", [] { zun_free(zun_malloc(8)); }, 1, 1},
        {"calloc, strdup, strndup", [] {
             zun_free(zun_calloc(2, 4));
             zun_free(zun_strdup("abc"));
             zun_free(zun_strndup("abcdef", 2));
         }, 3, 3},
        {"growing keeps one block", [] {
             void *block = zun_realloc(nullptr, 4);
             block = zun_realloc(block, 4096);
             block = zun_realloc(block, 1 << 20);
             zun_free(block);
         }, 1, 1},
        {"null is no block", [] { zun_free(nullptr); zun_give_away(nullptr); }, 0, 0},
        {"given away counts as released", [] {
             void *kept = zun_malloc(4);
             zun_give_away(kept);
             free(kept);
         }, 1, 1},
        {"a refused block is not counted", [] {
             testsupport::FailingAlloc fail(1, true);
             EXPECT_EQ(nullptr, zun_malloc(8));
             EXPECT_EQ(nullptr, zun_strdup("x"));
         }, 0, 0},
        {"a refused growth keeps the block", [] {
             void *block = zun_malloc(4);
             {
                 testsupport::FailingAlloc fail(1);
                 EXPECT_EQ(nullptr, zun_realloc(block, 64));
             }
             zun_free(block);
         }, 1, 1},
    };
    for (const CountCase &c : cases) {
        zun_mem_counts before = zun_get_mem_counts();
        c.calls();
        zun_mem_counts after = zun_get_mem_counts();
        EXPECT_EQ(c.allocated, after.allocated - before.allocated) << c.name;
        EXPECT_EQ(c.released, after.released - before.released) << c.name;
    }
}

TEST(AllocBalance, NamesWhatATestStillHoldsAndWhereItCameFrom) {
    void *older = zun_malloc(16);
    testsupport::AllocMark mark = allocMark();
    EXPECT_EQ("", heldSince(mark));
    // Releasing a block made earlier does not hide one made since.
    zun_free(older);
    char *copies[2];
    for (const char *text : {"0123456789", "abc"}) copies[text[0] == 'a'] = zun_strdup(text);
    // Moving a block made earlier does not make it new.
    void *grown = zun_realloc(zun_malloc(1), 1 << 20);
    testsupport::AllocMark afterGrowth = allocMark();
    grown = zun_realloc(grown, 2 << 20);
    EXPECT_EQ("", heldSince(afterGrowth));
    zun_free(grown);
    std::string held = heldSince(mark);
    EXPECT_NE(std::string::npos, held.find("2 block(s), 15 bytes")) << held;
    EXPECT_NE(std::string::npos, held.find("2 block(s), 15 bytes, the first of them allocation 1, from "))
        << "one site for both: " << held;
    EXPECT_NE(std::string::npos, held.find("alloc_balance_test.cpp")) << "the source line: " << held;
    zun_free(copies[0]);
    // The library's copies may be released with plain free.
    free(copies[1]);
    EXPECT_EQ("", heldSince(mark));
}

TEST(AllocBalance, GivenAwayBlockIsNoLeak) {
    testsupport::AllocMark mark = allocMark();
    char *text = zun_strdup("NAME=value");
    zun_give_away(text);
    EXPECT_EQ("", heldSince(mark));
    free(text);
}

TEST(AllocBalance, ChildCaseThatLeaksFails) {
    int status = testsupport::runInChildStatus([] {
        // Its report is expected: out of the log.
        if (!freopen("/dev/null", "w", stdout)) return;
        (void)zun_malloc(24);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
    status = testsupport::runInChildStatus([] { zun_free(zun_malloc(24)); });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

// Run only by the next test, through this program.  The block stays
// reachable, so that only the check under test reports it, not the leak
// sanitizer of the asan stage.
void *keptBlock = nullptr;
TEST(AllocBalance, DISABLED_LeaksOneBlock) { keptBlock = zun_malloc(40); }

TEST(AllocBalance, ProgramFailsATestThatEndsHoldingABlock) {
    char self[256];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    std::string command = std::string("'") + self +
                          "' --gtest_also_run_disabled_tests"
                          " --gtest_filter=AllocBalance.DISABLED_LeaksOneBlock 2>&1";
    FILE *run = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, run);
    std::string output;
    char chunk[512];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, run)) > 0;) output.append(chunk, got);
    int status = pclose(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    EXPECT_NE(std::string::npos, output.find("leak: 1 block(s), 40 bytes")) << output;
    EXPECT_NE(std::string::npos, output.find("[  FAILED  ] AllocBalance.DISABLED_LeaksOneBlock")) << output;
}

}  // namespace
