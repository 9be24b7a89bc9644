// The configuration map's two modes, its writes and its masks.
#include "config/config_map.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zun/config_lookup.h"
#include "platform/framework/framework_control.h"
#include "tests/config/config_test_helpers.h"
#include "tests/support/child_process.h"
#include "tests/support/trace_capture.h"

namespace {

using configtest::localValue;

// The mode is decided by whether a local map exists, not by whether a name is in it. Writing X
// creates the map, so FOO, which read as "bar" a moment before, now gives null instead of falling
// back to the environment.
TEST(ConfigMapModes, EnvironmentModeReadsTheEnvironmentUntilTheFirstLocalWrite) {
    RUN_IN_CHILD({
        setenv("FOO", "bar", 1);
        EXPECT_STREQ("bar", configMap.get("FOO"));
        EXPECT_FALSE(configMap.usingLocalMap());
        EXPECT_EQ(nullptr, configMap.get("NOT_SET_ANYWHERE"));

        configMap.setConfigurationProperty("X", "1");
        EXPECT_TRUE(configMap.usingLocalMap());
        EXPECT_STREQ("1", configMap.get("X"));
        EXPECT_EQ(nullptr, getenv("X")) << "the local write alone stays out of the environment";
        // The environment is no longer read, though FOO is still there.
        EXPECT_EQ(nullptr, configMap.get("FOO"));
        EXPECT_STREQ("bar", getenv("FOO"));
    });
}

// With both flags false, neither the value nor a mask goes into the local map, so none is created.
// The value is written to the process environment, where get finds it in this mode.
TEST(ConfigMapModes, EnvironmentWriteWithoutLocalMapKeepsEnvironmentMode) {
    RUN_IN_CHILD({
        configMap.setEnvProperty("A", "1", false, false);
        EXPECT_STREQ("1", getenv("A"));
        EXPECT_STREQ("1", configMap.get("A"));
        EXPECT_FALSE(configMap.usingLocalMap());
    });
}

// A null value is not a removal: "old" stays in the environment, and no entry for A appears in the
// local map. Asking for a mask still writes A_ZUN_TRACE=xxx to both places, and that write alone
// switches the mode.
TEST(ConfigMapModes, NullValueChangesNothingButTheOptionalMask) {
    RUN_IN_CHILD({
        setenv("A", "old", 1);
        configMap.setEnvProperty("A", nullptr, true, false);
        EXPECT_STREQ("old", getenv("A"));
        EXPECT_FALSE(configMap.usingLocalMap());

        configMap.setEnvProperty("A", nullptr, true, true);
        EXPECT_STREQ("old", getenv("A"));
        ASSERT_TRUE(configMap.usingLocalMap()) << "the mask goes into the local map";
        EXPECT_STREQ("xxx", localValue("A_ZUN_TRACE"));
        EXPECT_STREQ("xxx", getenv("A_ZUN_TRACE"));
        EXPECT_EQ(nullptr, localValue("A"));
    });
}

// The mask always goes into the local map, so a masked write switches the
// map to local-map mode even when the value itself stays out of it.
TEST(ConfigMapModes, MaskedWriteStoresTheMaskInTheLocalMapWhereverTheValueGoes) {
    struct Case {
        // Passed on as the third argument of setEnvProperty; the fourth, which asks for the mask,
        // is true in both rows.
        bool toLocalMap;
        // Two entries are PASSWORD and PASSWORD_ZUN_TRACE; one is the mask alone.
        int localEntries;
        const char *localValue;  // PASSWORD in the local map, and what get reads
    } cases[] = {{true, 2, "hunter2"}, {false, 1, nullptr}};
    // The second row expects null, which works because EXPECT_STREQ treats two null pointers as
    // equal and a null and a text as different.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toLocalMap ? "to the local map" : "to the environment only");
        // A separate child per row is needed because the first row leaves a local map behind,
        // which would spoil the entry count of the second.
        RUN_IN_CHILD({
            configMap.setEnvProperty("PASSWORD", "hunter2", c.toLocalMap, true);
            ASSERT_TRUE(configMap.usingLocalMap());
            EXPECT_EQ(c.localEntries, configMap.localMap->size());
            EXPECT_STREQ(c.localValue, localValue("PASSWORD"));
            EXPECT_STREQ("xxx", localValue("PASSWORD_ZUN_TRACE"));
            EXPECT_STREQ("hunter2", getenv("PASSWORD"));
            EXPECT_STREQ("xxx", getenv("PASSWORD_ZUN_TRACE"));
            // The environment is no longer read: the value written only
            // there is gone for the map's readers.
            EXPECT_STREQ(c.localValue, configMap.get("PASSWORD"));
            EXPECT_STREQ(c.localValue, cp_GetConfigurationProperty("PASSWORD"));
            EXPECT_STREQ("xxx", configMap.getTraceableValue("PASSWORD", "hunter2"));
            EXPECT_STREQ("plain", configMap.getTraceableValue("OTHER", "plain"));
        });
    }
}

// put and remove do not create the local map, so both do nothing in environment mode.
// initializeLocalMap does create it, and a second call must keep the same object, or existing
// entries would be lost. Writing K twice leaves one entry with the later value, and removing an
// absent name leaves the size as it was.
TEST(ConfigMapStore, PutReplacesAndRemoveReleases) {
    RUN_IN_CHILD({
        configMap.put("K", "v");  // environment mode: nothing
        configMap.remove("K");
        EXPECT_FALSE(configMap.usingLocalMap());

        configMap.initializeLocalMap();
        HashMap *first = configMap.localMap;
        configMap.initializeLocalMap();
        EXPECT_EQ(first, configMap.localMap) << "created once";

        configMap.put("K", "one");
        configMap.put("K", "two");
        EXPECT_EQ(1, configMap.localMap->size());
        EXPECT_STREQ("two", configMap.get("K"));

        configMap.remove("ABSENT");
        EXPECT_EQ(1, configMap.localMap->size());
        configMap.remove("K");
        EXPECT_EQ(0, configMap.localMap->size());
        EXPECT_EQ(nullptr, configMap.get("K"));
    });
}

// A value or name borrowed from the map itself can be written back: the
// copies are made before the old entry is released (ASan sees the rest).
TEST(ConfigMapStore, WritesBackTextsBorrowedFromTheMap) {
    // Three borrowed texts are written back: a value from cp_GetConfigurationProperty, a value
    // from get, and a name from the iterator. By then the map holds NAME and NAME_ZUN_TRACE, and
    // either may come first, so the test works with whichever key it gets. It copies that key
    // beforehand, because the write may release the text the iterator points to, and it does not
    // use the iterator afterwards.
    RUN_IN_CHILD({
        configMap.setConfigurationProperty("NAME", "value-1");
        const char *borrowed = cp_GetConfigurationProperty("NAME");
        configMap.setEnvProperty("NAME", borrowed, true, true);
        EXPECT_STREQ("value-1", configMap.get("NAME"));
        EXPECT_STREQ("value-1", getenv("NAME"));

        configMap.put("NAME", configMap.get("NAME"));
        EXPECT_STREQ("value-1", configMap.get("NAME"));

        HashMapIterator it = configMap.iterator();
        ASSERT_TRUE(it.hasNext());
        it.next();
        std::string key = it.getKey();
        configMap.setEnvProperty(it.getKey(), "value-2", true, true);
        EXPECT_STREQ("value-2", configMap.get(key.c_str()));
    });
}

// To trace a value, get first looks up its mask, and that lookup is traced too. Reading PASSWORD
// therefore gives three lines: the mask's own mask is not found, the mask is found, then PASSWORD
// is shown as xxx. The chain ends at the first missing name, as there is no value left to mask;
// ABSENT thus gives a single line. The caller still receives the real text, "hunter2".
TEST(ConfigMapTrace, LinesOfReadsWritesAndTheWholeMap) {
    // The capture is cleared after each step so that every expectation covers one step alone. The
    // dump is sorted first because it follows the order of the hash map.
    RUN_IN_CHILD({
        setenv("FOO", "bar", 1);
        testsupport::TraceCapture cap("all");
        configMap.get("FOO");
        configMap.trace();
        EXPECT_TRUE(cap.messages().empty()) << "environment mode reads and dumps silently";

        configMap.setEnvProperty("A", nullptr, true, false);
        EXPECT_EQ(std::vector<std::string>{"Eventually remove A, but for now leave it alone"},
                  cap.messages("ConfigMap::setEnvProperty"));
        cap.clear();

        configMap.setEnvProperty("PASSWORD", "hunter2", true, true);
        EXPECT_EQ((std::vector<std::string>{"Setting config value for property: PASSWORD",
                                            "Setting config value for property: PASSWORD_ZUN_TRACE"}),
                  cap.messages("ConfigMap::setEnvProperty"));
        cap.clear();

        configMap.trace();
        std::vector<std::string> dump = cap.messages("ConfigMap::trace");
        std::sort(dump.begin(), dump.end());
        EXPECT_EQ((std::vector<std::string>{"PASSWORD=xxx", "PASSWORD_ZUN_TRACE=xxx"}), dump);
        cap.clear();

        EXPECT_STREQ("hunter2", configMap.get("PASSWORD"));
        configMap.get("ABSENT");
        EXPECT_EQ((std::vector<std::string>{
                      // the mask variable's own mask, the mask, the property
                      "PASSWORD_ZUN_TRACE_ZUN_TRACE not found in the configuration property map",
                      "found property PASSWORD_ZUN_TRACE=xxx in the configuration property map",
                      "found property PASSWORD=xxx in the configuration property map",
                      "ABSENT not found in the configuration property map"}),
                  cap.messages("ConfigMap::get"));
        cap.clear();

        configMap.setConfigurationProperty("PLAIN", "v");
        configMap.get("PLAIN");
        EXPECT_EQ((std::vector<std::string>{
                      "PLAIN_ZUN_TRACE not found in the configuration property map",
                      "found property PLAIN=v in the configuration property map"}),
                  cap.messages("ConfigMap::get"));
        EXPECT_FALSE(cap.contains("hunter2"));
    });
}

// A mask that only the process environment holds still hides its value once
// the map reads its local table alone.
TEST(ConfigMapTrace, MaskOnlyInTheEnvironmentStillMasks) {
    // setConfigurationProperty stores no mask, so DB_PW is the only local entry and the dump has
    // exactly one line. The "###" can come only from DB_PW_ZUN_TRACE in the process environment,
    // although get no longer reads plain values there.
    RUN_IN_CHILD({
        setenv("DB_PW", "hunter2", 1);
        setenv("DB_PW_ZUN_TRACE", "###", 1);
        configMap.setConfigurationProperty("DB_PW", "hunter2");
        EXPECT_STREQ("###", configMap.getTraceableValue("DB_PW", "hunter2"));
        testsupport::TraceCapture cap("all");
        configMap.get("DB_PW");
        configMap.trace();
        EXPECT_TRUE(cap.contains("found property DB_PW=### in the configuration property map"));
        EXPECT_EQ(std::vector<std::string>{"DB_PW=###"}, cap.messages("ConfigMap::trace"));
        EXPECT_FALSE(cap.contains("hunter2"));
    });
}

// The map is destroyed by its exit handler; a full map and tracing on must
// not trouble the process end.
TEST(ConfigMapLifetime, ExitAfterLocalWritesEndsCleanly) {
    // The wait status is needed here, and the child has to leave through exit itself so that the
    // exit handlers run.
    int status = testsupport::runInChildStatus([] {
        // Tracing is configured through real variables instead of a TraceCapture, and /dev/null
        // swallows the lines.
        setenv("AGENT_TRACE", "all", 1);
        setenv("AGENT_TRACE_FILE", "/dev/null", 1);
        FW_SetLevels(nullptr);
        // Stores PASSWORD and its mask; with X from the next write, three entries are left for the
        // destructor to release.
        configMap.setEnvProperty("PASSWORD", "p", true, true);
        configMap.setConfigurationProperty("X", "1");
        // 7 is neither 0 nor 1, so it cannot be mistaken for an ordinary success or failure code.
        exit(7);
    });
    // Must hold before WEXITSTATUS is used, which has a meaning only for a normal exit; a child
    // killed by a signal during destruction stops the test here.
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(7, WEXITSTATUS(status));
}

}  // namespace
