// The locking lookups under concurrent use: readers on several threads while
// a writer adds and removes sections under the map's lock, or loads the
// agent's variables, which takes the lock itself.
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

// Writes again, under the map's lock, the variables the readers depend on:
// each load releases the stored copies a reader may be copying.
void loadAgentVariables(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        loadAgentEnvironmentVariable("ZUN_PRODUCT_CODE");
        loadAgentEnvironmentVariable("TIMEOUT");
        loadAgentEnvironmentVariable("P7_DB_HOST_2");
    }
}

TEST(ConfigThreads, LockingReadersWhileAnotherThreadWrites) {
    struct Writer {
        const char *name;
        void (*run)(int rounds);
        const char *count;  // P7_DB_COUNT afterwards
    } writers[] = {
        {"sections come and go", addAndRemoveSections, "152"},
        {"agent variables are loaded", loadAgentVariables, "2"},
    };
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        RUN_IN_CHILD({
            configtest::loadSubnodeExample();
            // The agent's values, the same as the map's, so that readers
            // see no change but the stored copies are replaced.
            setenv("TIMEOUT", "30", 1);
            setenv("P7_DB_HOST_2", "beta", 1);
            std::atomic<bool> stop{false};
            std::vector<std::thread> readers;
            for (int i = 0; i < 3; ++i) readers.emplace_back(readStableInstances, std::cref(stop));
            std::thread writer(w.run, 150);
            writer.join();
            stop.store(true);
            for (std::thread &t : readers) t.join();
            EXPECT_EQ(w.count, takeText(getConfigurationProperty("P7_DB_COUNT")));
            int count = 0;
            char **keys = getSubnodeKeys("DB", &count);
            EXPECT_EQ(2, count) << "every temporary instance is gone";
            for (int i = 0; i < count; ++i) free(keys[i]);
            free(keys);
        });
    }
}

}  // namespace
