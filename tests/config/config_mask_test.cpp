// Masked values never reach the trace: every operation runs with all
// levels on and the whole trace is searched for the secrets.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "zun/config_lookup.h"
#include "config/config_map.h"
#include "tests/config/config_test_helpers.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_capture.h"

namespace {

using configtest::takeText;

// Masked in every way a mask can come about.
const char kSubnodeSecret[] = "Qz-subnode-4471";   // setSubnodeProperty, masked
// The secrets differ from one another, so a hit in the trace tells which kind of mask failed. A
// new one must not occur in any name or mask used here, since the whole trace is searched for it.
const char kDefaultSecret[] = "Qz-default-9182";   // a masked type default
const char kPlainSecret[] = "Qz-plain-5523";       // setEnvProperty, masked
const char kAgentSecret[] = "Qz-agent-6604";       // agent file, mask there too
const char kEnvMaskSecret[] = "Qz-envmask-3319";   // mask only in the environment

// Returns void because ASSERT_NE needs that. A failed open ends only this function; the caller
// carries on.
void writeAgentFile(const char *path) {
    FILE *f = fopen(path, "w");
    ASSERT_NE(nullptr, f);
    // The mask stands in the file as a variable of its own, the name plus _ZUN_TRACE, and is
    // loaded together with AGENT_PW.
    fprintf(f, "AGENT_PW=%s\nAGENT_PW_ZUN_TRACE=***\n", kAgentSecret);
    // Closing flushes the buffered text, so the file is complete before the agent variables are
    // loaded.
    fclose(f);
}

// The capture opens before the first read and is searched after the last removal. Environment mode
// has to come first, because loading the product code ends it. PLAIN_PW is written twice and then
// put once more, so that replacing an entry is covered as well as creating it. Finding the three
// masks at the end shows that the values were traced at all; an empty trace would pass the search
// for secrets too.
TEST(ConfigMask, NoOperationTracesAMaskedValue) {
    // "west 2" gets index 1 and "east" index 2, hence P7_DB_PASSWORD_1 in the list of names; index
    // 0 stands for the type defaults and gives P7_DB_TOKEN_DEFAULT. "east" has no TOKEN of its
    // own, so index 2 falls back to that default.
    RUN_IN_CHILD({
        testsupport::TempDir temp("config_mask");
        std::string file = temp.path("agent.env");
        const char *path = file.c_str();
        writeAgentFile(path);
        setenv("AGENT_ENV_FILE", path, 1);
        setenv("ZUN_PRODUCT_CODE", "P7", 1);
        setenv("ENV_PW", kEnvMaskSecret, 1);
        setenv("ENV_PW_ZUN_TRACE", "###", 1);

        testsupport::TraceCapture cap("all");
        // Environment mode.
        EXPECT_EQ(kEnvMaskSecret, takeText(getConfigurationProperty("ENV_PW")));
        EXPECT_STREQ(kEnvMaskSecret, cp_GetConfigurationProperty("ENV_PW"));

        // Loading and writing.
        loadAgentEnvironmentVariable("ZUN_PRODUCT_CODE");
        loadAgentEnvironmentVariable("AGENT_PW");
        configMap.setConfigurationProperty("ENV_PW", kEnvMaskSecret);
        configMap.setEnvProperty("PLAIN_PW", kPlainSecret, true, true);
        configMap.setEnvProperty("PLAIN_PW", kPlainSecret, true, true);
        int n = configMap.addSection("DB", "west 2");
        configMap.setSubnodeProperty("DB", n, "PASSWORD", kSubnodeSecret, true);
        configMap.setSubnodeProperty("DB", 0, "TOKEN", kDefaultSecret, true);
        configMap.setSubnodeProperty("DB", n, "HOST", "beta", false);
        EXPECT_EQ(2, configMap.addSection("DB", "east"));
        configMap.put("PLAIN_PW", kPlainSecret);

        // Every read.
        for (const char *name : {"ENV_PW", "PLAIN_PW", "AGENT_PW", "P7_DB_PASSWORD_1",
                                 "P7_DB_TOKEN_DEFAULT"}) {
            // Five names through four functions make 20 reads. Their results are ignored, as only
            // the lines they trace matter here.
            configMap.get(name);
            // The only one of the four that returns a copy, so its result has to be freed.
            free(getConfigurationProperty(name));
            cp_GetConfigurationProperty(name);
            getConfigurationPropertyInternal(name);
        }
        configMap.trace();
        EXPECT_STREQ(kSubnodeSecret, cp_GetSubnodeConfigurationProperty("PASSWORD", "DB", "west 2"));
        EXPECT_STREQ(kDefaultSecret, cp_GetSubnodeConfigurationProperty("TOKEN", "DB", "west2"));
        EXPECT_STREQ(kPlainSecret, cp_GetSubnodeConfigurationProperty("PLAIN_PW", "DB", "west2"));
        EXPECT_STREQ(kAgentSecret, getSubnodeConfigurationPropertyInternal("AGENT_PW", "DB", "x"));
        EXPECT_EQ(kEnvMaskSecret, takeText(getSubnodeConfigurationProperty("ENV_PW", "DB", "east")));
        EXPECT_EQ(kSubnodeSecret,
                  takeText(getSubnodeConfigurationVariable("P7", "DB", "PASSWORD", "1")));
        EXPECT_STREQ(kDefaultSecret,
                     configMap.getSubnodeConfigurationVariable("P7", "DB", "TOKEN", "2"));
        HashMap *env = getSubnodeInstanceEnv("west 2", "DB");
        EXPECT_STREQ(kSubnodeSecret, static_cast<const char *>(env->get("PASSWORD")));
        freeSubnodeInstanceEnv(env);
        freeSubnodeInstanceEnv(getSubnodeInstanceEnv("east", "DB"));
        int count = 0;
        char **keys = getSubnodeKeys("DB", &count);
        for (int i = 0; i < count; ++i) free(keys[i]);
        free(keys);
        free(getSubnodeIndex("P7", "west 2", "DB"));
        free(getSubnodeKey("P7", "DB", 1));
        configMap.getSectionID("DB", 1);
        configMap.getHighestSubnodeIndex("DB");
        configMap.getTraceableValue("PLAIN_PW", kPlainSecret);

        // Removals.
        configMap.removeSection("DB", "east");
        configMap.removeSubnodeProperties("DB", 0);
        configMap.removeSubnodeProperties("DB", n);
        configMap.remove("PLAIN_PW");
        configMap.trace();

        for (const char *secret :
             {kSubnodeSecret, kDefaultSecret, kPlainSecret, kAgentSecret, kEnvMaskSecret})
            EXPECT_FALSE(cap.contains(secret)) << secret << " is in the trace:\n" << cap.all();
        // The masks stood in for them.
        for (const char *mask : {"=xxx", "=***", "=###"}) EXPECT_TRUE(cap.contains(mask)) << mask;
    });
}

}  // namespace
