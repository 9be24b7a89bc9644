// The locking lookups under concurrent use: readers on several threads while
// a writer adds and removes sections under the map's lock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "zun/config_lookup.h"
#include "config/config_map.h"
#include "tests/config/config_test_helpers.h"
#include "tests/support/child_process.h"

namespace {

using configtest::takeText;

void readStableInstances(const std::atomic<bool> &stop) {
    do {
        EXPECT_EQ("alpha", takeText(getSubnodeConfigurationProperty("HOST", "DB", "east-1")));
        EXPECT_EQ("5000", takeText(getSubnodeConfigurationProperty("PORT", "DB", "west 2")));
        EXPECT_EQ("30", takeText(getConfigurationProperty("TIMEOUT")));
        EXPECT_EQ("west2", takeText(getSubnodeKey("P7", "DB", 2)));
        EXPECT_EQ("2", takeText(getSubnodeIndex("P7", "west 2", "DB")));
        EXPECT_EQ("beta", takeText(getSubnodeConfigurationVariable("P7", "DB", "HOST", "2")));

        HashMap *env = getSubnodeInstanceEnv("west 2", "DB");
        const char *host = static_cast<const char *>(env->get("HOST"));
        EXPECT_STREQ("beta", host);
        freeSubnodeInstanceEnv(env);

        int count = 0;
        char **keys = getSubnodeKeys("DB", &count);
        ASSERT_GE(count, 2);
        EXPECT_STREQ("east-1", keys[0]);
        EXPECT_STREQ("west2", keys[1]);
        for (int i = 0; i < count; ++i) free(keys[i]);
        free(keys);
    } while (!stop.load());
}

void addAndRemoveSections(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        std::string id = "tmp " + std::to_string(i);
        configMap.lock();
        int n = configMap.addSection("DB", id.c_str());
        configMap.setSubnodeProperty("DB", n, "HOST", "temporary", false);
        configMap.setConfigurationProperty("TICK", id.c_str());
        configMap.unlock();

        configMap.lock();
        configMap.removeSection("DB", id.c_str());
        configMap.removeSubnodeProperties("DB", n);
        configMap.unlock();
    }
}

TEST(ConfigThreads, LockingReadersWhileSectionsComeAndGo) {
    RUN_IN_CHILD({
        configtest::loadSubnodeExample();
        std::atomic<bool> stop{false};
        std::vector<std::thread> readers;
        for (int i = 0; i < 3; ++i) readers.emplace_back(readStableInstances, std::cref(stop));
        std::thread writer(addAndRemoveSections, 150);
        writer.join();
        stop.store(true);
        for (std::thread &t : readers) t.join();
        EXPECT_EQ("152", takeText(getConfigurationProperty("P7_DB_COUNT")));
        int count = 0;
        char **keys = getSubnodeKeys("DB", &count);
        EXPECT_EQ(2, count) << "every temporary instance is gone";
        for (int i = 0; i < count; ++i) free(keys[i]);
        free(keys);
    });
}

}  // namespace
