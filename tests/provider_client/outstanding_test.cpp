// The outstanding-request table: its entries own their id copies and
// records, and every operation is safe from several threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "provider_client/cp_internal.h"
#include "tests/support/failing_alloc.h"

namespace {

class Outstanding : public ::testing::Test {
protected:
    void SetUp() override {
        cplib::outstandingDestroy();
        cplib::outstandingRequests = cplib::create<HashMap>();
        ASSERT_NE(nullptr, cplib::outstandingRequests);
    }
    void TearDown() override { cplib::outstandingDestroy(); }

    int entries() const { return cplib::outstandingRequests->size(); }

    AGPTR epoch = {};
    AGPTR epochAll = {};
};

TEST_F(Outstanding, AddFindTake) {
    char id[] = "17";
    ASSERT_TRUE(cplib::outstandingAdd(id, OUTSTANDING_DATA, &epoch));
    ASSERT_TRUE(cplib::outstandingAdd("task-9", OUTSTANDING_TASK, nullptr));
    // The table keeps its own copy of the id.
    id[0] = 'X';

    OutstandingRequest found = {OUTSTANDING_TASK, nullptr, true};
    ASSERT_TRUE(cplib::outstandingFind("17", &found));
    EXPECT_EQ(OUTSTANDING_DATA, found.kind);
    EXPECT_EQ(&epoch, found.group);
    EXPECT_FALSE(found.rowsLost);
    EXPECT_FALSE(cplib::outstandingFind("X7", &found));
    ASSERT_TRUE(cplib::outstandingFind("task-9", &found));
    EXPECT_EQ(OUTSTANDING_TASK, found.kind);
    EXPECT_EQ(nullptr, found.group);

    EXPECT_TRUE(cplib::outstandingTake("17"));
    EXPECT_FALSE(cplib::outstandingTake("17"));
    EXPECT_FALSE(cplib::outstandingFind("17", &found));
    EXPECT_EQ(1, entries());
}

TEST_F(Outstanding, AnIdAlreadyThereKeepsOneEntryWithTheNewRecord) {
    ASSERT_TRUE(cplib::outstandingAdd("5", OUTSTANDING_DATA, &epoch));
    ASSERT_TRUE(cplib::outstandingAdd("5", OUTSTANDING_DATA, &epochAll));
    EXPECT_EQ(1, entries());
    OutstandingRequest found;
    ASSERT_TRUE(cplib::outstandingFind("5", &found));
    EXPECT_EQ(&epochAll, found.group);
    // One take empties it: nothing of the first add is left behind (the
    // leak checker sees any released key or record that is not).
    EXPECT_TRUE(cplib::outstandingTake("5"));
    EXPECT_FALSE(cplib::outstandingTake("5"));
    EXPECT_EQ(0, entries());
}

TEST_F(Outstanding, FailedAllocationsLeaveTheTableAsItWas) {
    ASSERT_TRUE(cplib::outstandingAdd("old", OUTSTANDING_DATA, &epoch));
    for (const char *id : {"new", "old"}) {
        for (int nth = 1; nth <= 3; ++nth) {
            SCOPED_TRACE(std::string(id) + ", allocation " + std::to_string(nth));
            bool added;
            {
                testsupport::FailingAlloc fail(nth);
                added = cplib::outstandingAdd(id, OUTSTANDING_TASK, nullptr);
            }
            // Id copy, record, and for a new id the table entry.
            bool enoughAllocations = std::string(id) == "new" || nth <= 2;
            if (!enoughAllocations) {
                EXPECT_TRUE(added);
                break;
            }
            EXPECT_FALSE(added);
            OutstandingRequest found;
            ASSERT_TRUE(cplib::outstandingFind("old", &found));
            EXPECT_EQ(&epoch, found.group);
            EXPECT_FALSE(cplib::outstandingFind("new", &found));
            EXPECT_EQ(1, entries());
        }
    }
}

TEST_F(Outstanding, DestroyReleasesEverything) {
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(cplib::outstandingAdd(std::to_string(i).c_str(), OUTSTANDING_DATA, &epoch));
    cplib::outstandingDestroy();
    EXPECT_EQ(nullptr, cplib::outstandingRequests);
    // Without a table nothing is outstanding and nothing can be added.
    OutstandingRequest found;
    EXPECT_FALSE(cplib::outstandingFind("1", &found));
    EXPECT_FALSE(cplib::outstandingTake("1"));
    EXPECT_FALSE(cplib::outstandingAdd("1", OUTSTANDING_DATA, &epoch));
    cplib::outstandingDestroy();
}

TEST_F(Outstanding, ThreadsAddFindAndTakeAtOnce) {
    const int kThreads = 4, kEach = 2000;
    std::vector<std::thread> threads;
    std::vector<int> misses(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string id = std::to_string(t) + "-" + std::to_string(i);
                OutstandingRequest found;
                if (!cplib::outstandingAdd(id.c_str(), OUTSTANDING_DATA, &epoch)) ++misses[t];
                if (!cplib::outstandingFind(id.c_str(), &found) || found.group != &epoch)
                    ++misses[t];
                // Every other entry stays, so the table grows while others
                // use it.
                if (i % 2 == 0 && !cplib::outstandingTake(id.c_str())) ++misses[t];
            }
        });
    }
    for (std::thread &t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, misses[t]) << "thread " << t;
    EXPECT_EQ(kThreads * kEach / 2, entries());
}

}  // namespace
