/*
 * Checks the chained hash map from its hash values and bucket counts through lookup, replacement,
 * removal, walk order and clearing, to refused allocations and storage lent by the owner. The map
 * keeps the caller's key pointers instead of copying the text, so the tests hold their keys in
 * literals, local arrays or a Keys object that outlives the map. Walk order is read in two ways,
 * through the iterator and through foreach, and the two are compared. Where a test counts or
 * refuses allocations, the position of the FailingAlloc guard decides which request is hit.
 */
#include "util/hashmap.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/failing_alloc.h"

namespace {

// The iterator starts before the first entry, so next() has to run before getKey() can be read.
std::vector<std::string> iterationOrder(const HashMap &map) {
    std::vector<std::string> keys;
    HashMapIterator it = map.iterator();
    while (it.hasNext()) {
        it.next();
        keys.push_back(it.getKey());
    }
    return keys;
}

// foreach passes its last argument through as user, here the vector that gathers the keys; the
// text is copied, so the result does not depend on the map afterwards.
void collectKey(const char *key, void *, void *user) {
    static_cast<std::vector<std::string> *>(user)->push_back(key);
}

// Keys that live as long as the map that points at them.
struct Keys {
    // Filled completely in the constructor and left alone after that: adding a text later could
    // move the strings and leave the map with dangling key pointers.
    std::vector<std::string> texts;
    explicit Keys(int n, const char *prefix = "key") {
        for (int i = 0; i < n; ++i) texts.push_back(prefix + std::to_string(i));
    }
    const char *operator[](int i) const { return texts[i].c_str(); }
};

// The expected values fit h * 33 + byte, starting from 5381: "a" gives 5381 * 33 + 97 = 177670,
// and "\xe9" gives 177573 - 23 = 177550. The sum wraps in 32 bits, so a longer key such as CP_PORT
// can come out negative.
TEST(HashMapTest, HashValues) {
    struct Case {
        const char *key;
        int32_t hash;
    } cases[] = {
        {"", 5381},
        {"a", 177670},
        {"abc", 193485963},
        {"CP_PORT", -356612260},
        {"\xe9", 177550},  // bytes above 0x7F count as negative
    };
    for (const Case &c : cases) EXPECT_EQ(c.hash, hash_function(c.key)) << c.key;
}

// Requests are rounded up, so 33 gives 64 while 32 stays 32, and zero or negative requests get the
// minimum. The threshold is three quarters of the buckets, as in 64 * 3 / 4 = 48.
TEST(HashMapTest, BucketCountIsPowerOfTwoAtLeast32) {
    struct Case {
        int n, buckets, threshold;
    } cases[] = {
        {-5, 32, 24}, {0, 32, 24}, {1, 32, 24}, {32, 32, 24}, {33, 64, 48}, {64, 64, 48}, {65, 128, 96}, {1000, 1024, 768},
    };
    for (const Case &c : cases) {
        HashMap map(c.n);
        EXPECT_EQ(c.buckets, map.bucketCount()) << c.n;
        EXPECT_EQ(c.threshold, map.threshold()) << c.n;
    }
    HashMap byDefault;
    EXPECT_EQ(64, byDefault.bucketCount());
    EXPECT_EQ(48, byDefault.threshold());
}

TEST(HashMapTest, DoublesWhenCountPassesThreeQuarters) {
    struct Case {
        int buckets, resizingEntry;
    } cases[] = {{32, 25}, {64, 49}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.buckets);
        Keys keys(c.resizingEntry);
        HashMap map(c.buckets);
        // These puts bring the map exactly to its threshold, 24 entries for 32 buckets, which must
        // not grow it yet; only the next one passes it.
        for (int i = 0; i < c.resizingEntry - 1; ++i) ASSERT_TRUE(map.put(keys[i], &keys));
        EXPECT_EQ(c.buckets, map.bucketCount());
        ASSERT_TRUE(map.put(keys[c.resizingEntry - 1], &keys));
        EXPECT_EQ(2 * c.buckets, map.bucketCount());
        // Three quarters of the doubled count: 32 buckets become 64, and the threshold 32 * 3 / 2
        // = 48.
        EXPECT_EQ(c.buckets * 3 / 2, map.threshold());
        EXPECT_EQ(c.resizingEntry, map.size());
        for (int i = 0; i < c.resizingEntry; ++i) EXPECT_EQ(&keys, map.get(keys[i])) << keys[i];
    }
}

TEST(HashMapTest, PutReplacesValueAndKeepsFirstKey) {
    HashMap map;
    // Two arrays with equal text at different addresses, so the test can tell which key pointer
    // the map kept.
    char first[] = "name";
    char second[] = "name";
    int v1 = 1, v2 = 2;
    ASSERT_TRUE(map.put(first, &v1));
    ASSERT_TRUE(map.put(second, &v2));
    EXPECT_EQ(1, map.size());
    EXPECT_EQ(&v2, map.get("name"));

    const char *stored = nullptr;
    EXPECT_EQ(&v2, map.remove("name", &stored));
    // Compares addresses, not text: replacing the value left the first key in place, so the key
    // handed back by remove is the one an owner of heap keys would have to release.
    EXPECT_EQ(first, stored);
    EXPECT_EQ(0, map.size());
}

TEST(HashMapTest, MissingKeysAndNullValues) {
    HashMap map;
    int v = 7;
    map.put("present", &v);
    map.put("empty", nullptr);

    EXPECT_EQ(nullptr, map.get("absent"));
    EXPECT_FALSE(map.contains("absent"));
    EXPECT_TRUE(map.contains("empty"));
    // get answers null both for a stored null and for a missing key; only contains tells them
    // apart.
    EXPECT_EQ(nullptr, map.get("empty"));
    EXPECT_FALSE(map.contains("Present"));  // case matters

    // Starts non-null so that the check below proves remove overwrites it with null when the key
    // is missing.
    const char *stored = "sentinel";
    EXPECT_EQ(nullptr, map.remove("absent", &stored));
    EXPECT_EQ(nullptr, stored);
    EXPECT_EQ(nullptr, map.remove("absent"));
    EXPECT_EQ(2, map.size());

    EXPECT_EQ(&v, map.remove("present"));
    EXPECT_EQ(nullptr, map.remove("present", &stored));
    EXPECT_EQ(1, map.size());
}

TEST(HashMapTest, RemovesFromAnyPlaceInAChain) {
    // Enough keys in 32 buckets that chains are several deep.
    Keys keys(24);
    HashMap map(32);
    // Each value is the key's own pointer, so a lookup that strays to a neighbour in the chain
    // returns a different address. 24 entries are still within the threshold, so the map stays at
    // 32 buckets.
    for (int i = 0; i < 24; ++i) map.put(keys[i], const_cast<char *>(keys[i]));
    for (int i = 0; i < 24; i += 2) EXPECT_EQ(keys[i], map.remove(keys[i]));
    EXPECT_EQ(12, map.size());
    for (int i = 0; i < 24; ++i) EXPECT_EQ(i % 2 ? keys[i] : nullptr, map.get(keys[i])) << keys[i];
}

TEST(HashMapTest, IterationIsBucketAscendingThenChainOrder) {
    HashMap map(32);
    map.put("b", nullptr);  // bucket 7
    map.put("a", nullptr);  // bucket 6
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), iterationOrder(map));

    // Two keys sharing a bucket come newest first.
    Keys keys(2000, "x");
    int first = -1, second = -1;
    for (int i = 1; i < 2000 && second < 0; ++i) {
        for (int j = 0; j < i; ++j) {
            // Equal low six bits mean the same bucket out of 64, and therefore also out of 32,
            // since that mask keeps only the low five. The pair thus shares a chain both before
            // and after the growth below.
            if ((hash_function(keys[i]) & 63) == (hash_function(keys[j]) & 63)) {
                first = j;
                second = i;
                break;
            }
        }
    }
    ASSERT_GE(second, 0);
    HashMap chain(32);
    chain.put(keys[first], nullptr);
    chain.put(keys[second], nullptr);
    EXPECT_EQ((std::vector<std::string>{keys[second], keys[first]}), iterationOrder(chain));

    // A resize moves entries, in walk order, to the heads of their new
    // buckets: the pair that shares a bucket again is now oldest first.
    Keys filler(23, "filler");
    // With the pair this makes 25 entries, one past the threshold of 24, so the last filler
    // triggers the resize.
    for (int i = 0; i < 23; ++i) chain.put(filler[i], nullptr);
    ASSERT_EQ(64, chain.bucketCount());
    std::vector<std::string> order = iterationOrder(chain);
    ASSERT_EQ(25u, order.size());
    std::vector<std::string> pair;
    for (const std::string &k : order) {
        if (k == keys[first] || k == keys[second]) pair.push_back(k);
    }
    EXPECT_EQ((std::vector<std::string>{keys[first], keys[second]}), pair);
    int previous = -1;
    for (const std::string &k : order) {
        // Masking brings negative hashes into 0 to 63 as well, so the starting value of -1 lies
        // below every bucket.
        int bucket = hash_function(k.c_str()) & 63;
        EXPECT_LE(previous, bucket) << k;
        previous = bucket;
    }

    std::vector<std::string> visited;
    chain.foreach(collectKey, &visited);
    EXPECT_EQ(order, visited);
}

TEST(HashMapTest, EmptyMapIteratesNothing) {
    HashMap map;
    HashMapIterator it = map.iterator();
    EXPECT_FALSE(it.hasNext());
    std::vector<std::string> visited;
    map.foreach(collectKey, &visited);
    EXPECT_TRUE(visited.empty());

    // A walk that ran off the end stays there.
    map.put("only", nullptr);
    HashMapIterator walk = map.iterator();
    ASSERT_TRUE(walk.hasNext());
    walk.next();
    EXPECT_STREQ("only", walk.getKey());
    EXPECT_FALSE(walk.hasNext());
    walk.next();
    EXPECT_FALSE(walk.hasNext());

    HashMapIterator copy = map.iterator();
    // The map holds one entry, so a fresh iterator has a next; after the assignment it must have
    // taken over the finished position of walk.
    copy = walk;
    EXPECT_FALSE(copy.hasNext());
}

TEST(HashMapTest, ClearKeepsBucketsAndAllowsRefill) {
    Keys keys(30);
    HashMap map(32);
    for (int i = 0; i < 30; ++i) map.put(keys[i], &map);
    // The 25th of the 30 puts doubled the array; clear must keep this grown size rather than
    // return to 32.
    ASSERT_EQ(64, map.bucketCount());
    map.clear();
    EXPECT_EQ(0, map.size());
    EXPECT_EQ(64, map.bucketCount());
    EXPECT_EQ(48, map.threshold());
    for (int i = 0; i < 30; ++i) EXPECT_EQ(nullptr, map.get(keys[i]));
    EXPECT_FALSE(map.iterator().hasNext());
    map.put(keys[3], &keys);
    EXPECT_EQ(&keys, map.get(keys[3]));
    EXPECT_EQ(1, map.size());
}

TEST(HashMapTest, FreeKeyDataReleasesHeapKeysAndValues) {
    HashMap map;
    map.put(strdup("k1"), strdup("v1"));
    map.put(strdup("k2"), nullptr);
    // Has to come before clear, which drops the entries that lead to the heap blocks. In between
    // the map still holds pointers to released keys, so no lookup may happen there. The null value
    // of k2 must be accepted too.
    map.foreach(hashMapFreeKeyData, nullptr);
    map.clear();  // the leak checker tells whether anything stayed
    EXPECT_EQ(0, map.size());
}

TEST(HashMapTest, FailedEntryAllocationLeavesMapUnchanged) {
    HashMap map;
    int v = 1;
    // Put before the guard is armed, so that the bucket array already exists and the refused
    // request is the new entry's.
    map.put("old", &v);
    {
        testsupport::FailingAlloc fail(1);
        EXPECT_FALSE(map.put("new", &v));
        EXPECT_TRUE(map.put("old", nullptr)) << "replacing needs no memory";
        EXPECT_EQ(1, fail.allocations());
    }
    EXPECT_EQ(1, map.size());
    EXPECT_FALSE(map.contains("new"));
    EXPECT_TRUE(map.contains("old"));
    EXPECT_EQ((std::vector<std::string>{"old"}), iterationOrder(map));
}

TEST(HashMapTest, FailedResizeKeepsEntriesAndRetries) {
    Keys keys(26);
    HashMap map(32);
    // Fills the map to its threshold, so the next put needs both an entry and a larger bucket
    // array.
    for (int i = 0; i < 24; ++i) map.put(keys[i], &map);
    {
        testsupport::FailingAlloc fail(2);  // the entry is granted, the new buckets not
        EXPECT_TRUE(map.put(keys[24], &map));
        EXPECT_EQ(1, fail.failures());
    }
    EXPECT_EQ(32, map.bucketCount());
    EXPECT_EQ(25, map.size());
    // The count of 25 was already over the threshold of 24, so this put tries the growth again and
    // now gets its memory.
    map.put(keys[25], &map);
    EXPECT_EQ(64, map.bucketCount());
    for (int i = 0; i < 26; ++i) EXPECT_EQ(&map, map.get(keys[i])) << keys[i];
}

// A map on its owner's storage allocates only past its pool (again after
// each clear) and when it grows; it gives back only what it allocated (the
// sanitizers check the owner's storage is never freed) and reads as any map.
TEST(HashMapTest, OwnersStorageServesTheFirstEntriesAndBuckets) {
    Keys keys(40);
    // Declared before the map and so destroyed after it, which keeps the lent storage valid for
    // the map's whole life.
    HashMapEntry *buckets[32];
    HashMapEntry pool[4];
    HashMap map(buckets, 32, pool, 4);
    int values[40];
    // The second round finds zero allocations for the first four entries again, which shows that
    // clear made the whole pool available, including the removed entry's place.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        testsupport::FailingAlloc count;
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(map.put(keys[i], &values[i]));
        EXPECT_EQ(0, count.allocations());
        EXPECT_TRUE(map.put(keys[4], &values[4]));
        EXPECT_EQ(1, count.allocations());
        EXPECT_EQ(&values[2], map.remove(keys[2]));  // a pool entry: not freed
        map.clear();
    }
    // Forty entries outgrow both the pool and the 32 lent buckets: the 25th put moves the map to
    // 64 buckets of its own.
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(map.put(keys[i], &values[i]));
    EXPECT_EQ(64, map.bucketCount());
    for (int i = 0; i < 40; ++i) EXPECT_EQ(&values[i], map.get(keys[i])) << keys[i];
    EXPECT_EQ(40, static_cast<int>(iterationOrder(map).size()));
}

// clear visits only the buckets filled since the last clear while they are
// few, all of them otherwise, and after growth moved the entries.
TEST(HashMapTest, ClearEmptiesEveryBucketWhetherFewOrManyWereFilled) {
    Keys keys(60);
    HashMap map(32);
    int v = 0;
    // The same map serves all rounds. Counts up to 23 stay within 32 buckets, 60 grows the array
    // to 64 and then 128, and the final 3 tests a sparse fill after that growth.
    for (int n : {1, 5, 16, 17, 23, 60, 3}) {
        SCOPED_TRACE(n);
        for (int i = 0; i < n; ++i) map.put(keys[i], &v);
        map.remove(keys[0]);  // an emptied bucket stays listed
        map.put(keys[0], &v);
        map.clear();
        EXPECT_EQ(0, map.size());
        EXPECT_FALSE(map.iterator().hasNext());
        // Looks up all 60 keys, not just the n of this round, so that entries left from an earlier
        // round would show.
        for (int i = 0; i < 60; ++i) EXPECT_EQ(nullptr, map.get(keys[i])) << keys[i];
    }
}

TEST(HashMapTest, FailedBucketArrayIsEmptyUntilAPutSucceeds) {
    // Armed before the map exists, so the refused request is the map's first, for its buckets;
    // later requests are granted, which lets the put below succeed.
    testsupport::FailingAlloc fail(1);
    HashMap map;
    EXPECT_EQ(nullptr, map.get("a"));
    EXPECT_EQ(nullptr, map.remove("a"));
    EXPECT_FALSE(map.iterator().hasNext());
    map.clear();
    EXPECT_TRUE(map.put("a", &map));
    EXPECT_EQ(&map, map.get("a"));
}

}  // namespace
