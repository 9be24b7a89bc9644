// Each traced configuration function announces itself under its own anchor
// name, with matching entry and exit events; the helpers without an anchor
// emit nothing of their own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <set>
#include <string>

#include "zun/config_lookup.h"
#include "config/config_map.h"
#include "config/config_names.h"
#include "tests/config/config_test_helpers.h"
#include "tests/support/child_process.h"
#include "tests/support/trace_capture.h"

namespace {

// Counts the captured records of one kind for one function: 0 is an entry, 1 an exit with a value,
// 2 an exit without. Names must match in full, so getSubnodeKey and ConfigMap::getSubnodeKey are
// counted apart.
int events(const testsupport::TraceCapture &cap, const std::string &function, int kind) {
    int n = 0;
    for (const testsupport::TraceRecord &r : cap.records())
        if (r.function == function && r.kind == kind) ++n;
    return n;
}

// Runs each call under a capture of its own and compares its entries with its exits. The second
// part runs the helpers under one shared capture and compares the set of names seen, so repeated
// events do not matter; the four names expected there are traced methods from the table, reached
// through the helpers. A helper that gains an anchor, or comes to call another traced function,
// changes that set and fails the test.
TEST(ConfigAnchors, EveryTracedFunctionEntersAndExitsUnderItsName) {
    // The cases change the global configMap, so they run in a child process, where the changes end
    // with it. Within the child they share one map and run in table order: a case sees what
    // earlier ones left, such as the property A, set to 1 by one case and given 2 by the next.
    RUN_IN_CHILD({
        configtest::loadSubnodeExample();
        struct Case {
            // The name as the trace records carry it, which need not be the method's qualified
            // name: configMap.setHighestSubnodeIndex reports without the class, and
            // configMap.getSubnodeConfigurationVariable reports with Internal at its end.
            const char *anchor;
            // Makes the call and frees what it returns, where the caller owns the result.
            std::function<void()> call;
        } cases[] = {
            {"ConfigMap::lock", [] { configMap.lock(); configMap.unlock(); }},
            {"ConfigMap::unlock", [] { configMap.lock(); configMap.unlock(); }},
            {"ConfigMap::initializeLocalMap", [] { configMap.initializeLocalMap(); }},
            {"ConfigMap::get", [] { configMap.get("TIMEOUT"); }},
            {"ConfigMap::setConfigurationProperty", [] { configMap.setConfigurationProperty("A", "1"); }},
            {"ConfigMap::setEnvProperty", [] { configMap.setEnvProperty("A", "2", true, false); }},
            {"ConfigMap::trace", [] { configMap.trace(); }},
            {"ConfigMap::addSection", [] { configMap.addSection("DB", ""); }},
            {"ConfigMap::removeSection", [] { configMap.removeSection("DB", "none"); }},
            {"ConfigMap::getHighestSubnodeIndex", [] { configMap.getHighestSubnodeIndex("DB"); }},
            {"setHighestSubnodeIndex", [] { configMap.setHighestSubnodeIndex("XX", 1); }},
            {"ConfigMap::getSubnodeKey", [] { configMap.getSubnodeKey("P7", "DB", 1); }},
            {"ConfigMap::getSubnodeIndex", [] { free(configMap.getSubnodeIndex("P7", "a", "DB")); }},
            {"ConfigMap::setSubnodeProperty", [] { configMap.setSubnodeProperty("DB", 1, "B", "b", false); }},
            {"ConfigMap::removeSubnodeProperties", [] { configMap.removeSubnodeProperties("DB", 9); }},
            {"getSubnodeConfigurationVariableInternal",
             [] { configMap.getSubnodeConfigurationVariable("P7", "DB", "HOST", "1"); }},
            {"cp_GetConfigurationProperty", [] { cp_GetConfigurationProperty("TIMEOUT"); }},
            {"cp_GetSubnodeConfigurationProperty",
             [] { cp_GetSubnodeConfigurationProperty("HOST", "DB", "east-1"); }},
            {"getSubnodeConfigurationPropertyInternal",
             [] { getSubnodeConfigurationPropertyInternal("HOST", "DB", "east-1"); }},
            {"getConfigurationProperty", [] { free(getConfigurationProperty("TIMEOUT")); }},
            {"getSubnodeKey", [] { free(getSubnodeKey("P7", "DB", 1)); }},
            {"getSubnodeIndex", [] { free(getSubnodeIndex("P7", "east-1", "DB")); }},
            {"getSubnodeConfigurationVariable",
             [] { free(getSubnodeConfigurationVariable("P7", "DB", "HOST", "1")); }},
            {"getSubnodeConfigurationProperty",
             [] { free(getSubnodeConfigurationProperty("HOST", "DB", "east-1")); }},
            {"getSubnodeInstanceEnv", [] { freeSubnodeInstanceEnv(getSubnodeInstanceEnv("east-1", "DB")); }},
            {"freeSubnodeInstanceEnv", [] { freeSubnodeInstanceEnv(nullptr); }},
            {"loadAgentEnvironmentVariable", [] { loadAgentEnvironmentVariable("ZUN_PRODUCT_CODE"); }},
            {"getSubnodeKeys", [] {
                 int count = 0;
                 char **keys = getSubnodeKeys("DB", &count);
                 for (int i = 0; i < count; ++i) free(keys[i]);
                 free(keys);
             }},
        };
        for (const Case &c : cases) {
            // Adds the anchor to a failure message, which otherwise would not tell which case of
            // the loop failed.
            SCOPED_TRACE(c.anchor);
            // Made anew for each case, so that events of earlier cases are not counted.
            testsupport::TraceCapture cap("all");
            c.call();
            int entries = events(cap, c.anchor, 0);
            // At least one entry, not exactly one, since nested calls under the same name count
            // too. Without this check a function that traces nothing would pass the next
            // comparison as 0 == 0.
            EXPECT_GE(entries, 1);
            // A function may leave with or without a value, so both kinds of exit are added: two
            // entries may match 2 + 0, 1 + 1 or 0 + 2. A return path that skips its exit event
            // leaves the sum short.
            EXPECT_EQ(entries, events(cap, c.anchor, 1) + events(cap, c.anchor, 2));
        }

        // The helpers without an anchor.
        testsupport::TraceCapture cap("all");
        configMap.getTraceableValue("TIMEOUT", "30");
        configMap.setTraceableValue("M", true);
        configMap.put("A", "3");
        configMap.remove("A");
        configMap.iterator();
        configMap.usingLocalMap();
        configMap.getSectionID("DB", 1);
        free(configMap.mallocSubnodeKeyVarName("P7", "DB", 1));
        free(configMap.mallocSectionIDVarName("P7", "DB", 1));
        free(zconfig::validCharFilter("a b"));
        getConfigurationPropertyInternal("TIMEOUT");
        std::set<std::string> seen;
        for (const testsupport::TraceRecord &r : cap.records()) seen.insert(r.function);
        EXPECT_EQ((std::set<std::string>{"ConfigMap::get", "ConfigMap::setEnvProperty",
                                         "ConfigMap::setConfigurationProperty",
                                         "ConfigMap::initializeLocalMap"}),
                  seen);
    });
}

}  // namespace
