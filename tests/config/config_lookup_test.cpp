// The lookups providers call: plain and subnode properties, instance
// environments, key lists and agent variables.
#include "zun/config_lookup.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/config_map.h"
#include "tests/config/config_test_helpers.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_capture.h"

namespace {

using configtest::kPassword;
using configtest::loadSubnodeExample;
using configtest::localValue;
using configtest::takeText;

// Takes over env, which must not be null because it is used unchecked. Keys and values are copied
// into strings before freeSubnodeInstanceEnv runs, so the result outlives the table. The std::map
// also sorts the entries, so a test can compare them with a literal whatever order the hash map
// yields.
std::map<std::string, std::string> takeEnv(HashMap *env) {
    std::map<std::string, std::string> out;
    HashMapIterator it = env->iterator();
    while (it.hasNext()) {
        it.next();
        // Needs non-null data, because a std::string cannot be assigned from a null pointer.
        out[it.getKey()] = static_cast<const char *>(it.getData());
    }
    freeSubnodeInstanceEnv(env);
    return out;
}

// Collects and releases what getSubnodeKeys returns: each key is a block of its own and the array
// is another, and all of them go through free. A type without instances must still give a non-null
// array, with count 0, and yields an empty vector.
std::vector<std::string> takeKeys(const char *type) {
    // Starts at -1 so that a call that leaves count untouched makes the loop run zero times.
    int count = -1;
    char **keys = getSubnodeKeys(type, &count);
    EXPECT_NE(nullptr, keys);
    std::vector<std::string> out;
    // EXPECT_NE lets the function go on after a failure, so a null array has to be ruled out again
    // here.
    for (int i = 0; keys && i < count; ++i) {
        out.push_back(keys[i]);
        free(keys[i]);
    }
    // The array goes last because the loop reads the key pointers from it.
    free(keys);
    return out;
}

// In the example, "east-1" has index 1 and "west 2" index 2. PORT for "east-1" has no instance
// value, so the type default 5000 answers; TIMEOUT has no default either, so the plain property 30
// does; COLOR is found nowhere and gives null. The unknown instance "nowhere" still gets the
// default PORT. HOST with a null index finds nothing, as the example holds neither a default nor a
// plain HOST.
TEST(ConfigLookup, ExampleLookups) {
    // The child process keeps the filled map and the changed environment away from the other
    // tests, which count on a map nobody has written to.
    RUN_IN_CHILD({
        loadSubnodeExample();
        struct Case {
            const char *what;
            // The lookup is wrapped so that it runs inside the loop below, under the label of its
            // row, and not while the table is being built.
            std::function<std::string()> call;
            const char *expected;
        } cases[] = {
            {"cp_ subnode by section id",
             [] {
                 const char *v = cp_GetSubnodeConfigurationProperty("HOST", "DB", "west 2");
                 // Both sides are char pointers, so this compares addresses and not texts: the cp_
                 // result must be the map's own entry. It is therefore not freed, and it lives no
                 // longer than that entry.
                 EXPECT_EQ(localValue("P7_DB_HOST_2"), v) << "borrowed from the map";
                 // A std::string cannot be built from null, so a missing value is turned into the
                 // marker first.
                 return std::string(v ? v : "<none>");
             },
             "beta"},
            {"default", [] { return takeText(getSubnodeConfigurationProperty("PORT", "DB", "east-1")); },
             "5000"},
            {"plain fallback",
             [] { return takeText(getSubnodeConfigurationProperty("TIMEOUT", "DB", "east-1")); }, "30"},
            {"masked", [] { return takeText(getSubnodeConfigurationProperty("PASSWORD", "DB", "west 2")); },
             kPassword},
            {"key without instance falls back",
             [] { return takeText(getSubnodeConfigurationProperty("PORT", "DB", "nowhere")); }, "5000"},
            {"nothing anywhere",
             [] { return takeText(getSubnodeConfigurationProperty("COLOR", "DB", "east-1")); }, "<none>"},
            {"internal", [] {
                 // The internal variant's result is not released here, unlike the copies that go
                 // through takeText.
                 const char *v = getSubnodeConfigurationPropertyInternal("HOST", "DB", "east-1");
                 return std::string(v ? v : "<none>");
             }, "alpha"},
            {"variable by index text",
             [] { return takeText(getSubnodeConfigurationVariable("P7", "DB", "HOST", "2")); }, "beta"},
            {"variable without index",
             [] { return takeText(getSubnodeConfigurationVariable("P7", "DB", "HOST", nullptr)); }, "<none>"},
            {"index", [] { return takeText(getSubnodeIndex("P7", "west 2", "DB")); }, "2"},
            {"key", [] { return takeText(getSubnodeKey("P7", "DB", 2)); }, "west2"},
            {"absent key", [] { return takeText(getSubnodeKey("P7", "DB", 3)); }, "<none>"},
            {"plain copy", [] { return takeText(getConfigurationProperty("TIMEOUT")); }, "30"},
            {"plain absent", [] { return takeText(getConfigurationProperty("NOPE")); }, "<none>"},
            {"cp_ plain", [] {
                 const char *v = cp_GetConfigurationProperty("TIMEOUT");
                 // Compares addresses again: the plain cp_ lookup also hands out the map's own
                 // text.
                 EXPECT_EQ(localValue("TIMEOUT"), v);
                 return std::string(v ? v : "<none>");
             }, "30"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // One side is a std::string here, so this compares the texts, unlike the address
            // checks inside the rows.
            EXPECT_EQ(c.expected, c.call());
        }
    });
}

// Each line at its own level: lookups trace in detail, misses of a key or a
// plain property as errors.
TEST(ConfigLookup, ExampleLookupTraceLines) {
    // One row per trace setting; detail and error say which kinds of line must show up under it.
    // With "error", for example, the lookup of index 3 must leave only the "not found" line, and
    // with "detail" only the "Lookup of" line.
    struct Case {
        const char *levels;
        bool detail, error;
    } cases[] = {{"all", true, true}, {"detail", true, false}, {"error", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.levels);
        // Each setting gets its own child, because loadSubnodeExample needs a fresh map and would
        // otherwise add its sections a second time.
        RUN_IN_CHILD({
            loadSubnodeExample();
            testsupport::TraceCapture cap(c.levels);
            auto lines = [](bool on, std::vector<std::string> texts) {
                // Gives the expected lines when their level is on and an empty list when it is
                // off, so a single expectation serves all three settings and also proves that
                // nothing is traced at the wrong level.
                return on ? texts : std::vector<std::string>{};
            };
            auto join = [](std::vector<std::string> a, const std::vector<std::string> &b) {
                // Appends b behind a, which matters because the comparison is ordered: the detail
                // line of a lookup comes before its error line.
                a.insert(a.end(), b.begin(), b.end());
                return a;
            };
            free(getSubnodeKey("P7", "DB", 3));
            EXPECT_EQ(join(lines(c.detail, {"Lookup of pc=P7 subnodeTYpe=DB index=3"}),
                           lines(c.error, {"subnode key for subnode type DB not found"})),
                      cap.messages("getSubnodeKey"));
            EXPECT_EQ(lines(c.detail, {"Lookup of pc=P7 subnodeTYpe=DB index=3"}),
                      cap.messages("ConfigMap::getSubnodeKey"));
            cap.clear();
            free(getSubnodeKey("P7", "DB", 1));
            EXPECT_EQ(lines(c.detail, {"Lookup of pc=P7 subnodeTYpe=DB index=1",
                                       "Found subnode key east-1 for type DB, index = 1"}),
                      cap.messages("getSubnodeKey"));
            cap.clear();
            free(getConfigurationProperty("NOPE"));
            EXPECT_EQ(lines(c.error, {"Configuration property NOPE not found"}),
                      cap.messages("getConfigurationProperty"));
            cap.clear();
            free(getSubnodeConfigurationProperty("PASSWORD", "DB", "west 2"));
            EXPECT_EQ(lines(c.detail, {"found variable PASSWORD from property P7_DB_PASSWORD_2=xxx"}),
                      cap.messages("getSubnodeConfigurationVariableInternal"));
            cap.clear();
            free(getSubnodeConfigurationProperty("TIMEOUT", "DB", "east-1"));
            free(getSubnodeConfigurationProperty("COLOR", "DB", "east-1"));
            EXPECT_EQ(lines(c.detail, {"found variable TIMEOUT from property TIMEOUT=30",
                                       "did not find variable COLOR"}),
                      cap.messages("getSubnodeConfigurationVariableInternal"));
            cap.clear();
            int count = -1;
            free(getSubnodeKeys("FS", &count));
            freeSubnodeInstanceEnv(getSubnodeInstanceEnv("east-1", "DB"));
            EXPECT_EQ(lines(c.detail, {"Found no subnode instances of type FS"}),
                      cap.messages("getSubnodeKeys"));
            EXPECT_EQ(lines(c.detail, {"Found 2+1 variables for subnode P7:east-1:DB"}),
                      cap.messages("getSubnodeInstanceEnv"));
        });
    }
}

// An empty instance value counts as missing: with PORT for index 1 set to "", the lookup goes on
// to the default 5000. Once the default (index 0) is emptied too, the plain PORT is reached, and
// its empty text is returned as "" and not as null. The copying and the cp_ lookup must agree on
// this.
TEST(ConfigLookup, EmptyInstanceValuesFallThroughAndEmptyPlainValuesAreReturned) {
    RUN_IN_CHILD({
        loadSubnodeExample();
        configMap.setSubnodeProperty("DB", 1, "PORT", "", false);
        EXPECT_EQ("5000", takeText(getSubnodeConfigurationProperty("PORT", "DB", "east-1")));
        configMap.setSubnodeProperty("DB", 0, "PORT", "", false);
        configMap.setConfigurationProperty("PORT", "");
        EXPECT_EQ("", takeText(getSubnodeConfigurationProperty("PORT", "DB", "east-1")));
        EXPECT_STREQ("", cp_GetSubnodeConfigurationProperty("PORT", "DB", "east-1"));
    });
}

// The trace line counts instance variables plus defaults. "west 2" gives 4+1: IDLABEL, SECTIONID,
// HOST and PASSWORD, then PORT from the defaults. "east-1" gives 2+1, as it has no SECTIONID: its
// id equals its label, while "west 2" is filtered to "west2". An unknown instance is no error and
// gets the defaults alone, 0+1. Releasing a null environment must be harmless.
TEST(SubnodeInstanceEnv, ExampleInstances) {
    RUN_IN_CHILD({
        loadSubnodeExample();
        testsupport::TraceCapture cap("all");
        EXPECT_EQ((std::map<std::string, std::string>{{"IDLABEL", "west2"},
                                                      {"SECTIONID", "west 2"},
                                                      {"HOST", "beta"},
                                                      {"PASSWORD", kPassword},
                                                      {"PORT", "5000"}}),
                  takeEnv(getSubnodeInstanceEnv("west 2", "DB")));
        EXPECT_EQ((std::map<std::string, std::string>{
                      {"IDLABEL", "east-1"}, {"HOST", "alpha"}, {"PORT", "5000"}}),
                  takeEnv(getSubnodeInstanceEnv("east-1", "DB")));
        EXPECT_EQ((std::map<std::string, std::string>{{"PORT", "5000"}}),
                  takeEnv(getSubnodeInstanceEnv("nowhere", "DB")));
        EXPECT_EQ((std::vector<std::string>{"Found 4+1 variables for subnode P7:west 2:DB",
                                            "Found 2+1 variables for subnode P7:east-1:DB",
                                            "Found 0+1 variables for subnode P7:nowhere:DB"}),
                  cap.messages("getSubnodeInstanceEnv"));
        freeSubnodeInstanceEnv(nullptr);
    });
}

// Defaults match "DEFAULT" over their own length up to seven characters;
// instance values win whatever the map's order; another type whose name
// extends this one without "_" stays out.
TEST(SubnodeInstanceEnv, DefaultPrefixRuleAndNeighbouringTypes) {
    // USER_D and OPT_DEF count as defaults because "D" and "DEF" begin "DEFAULT"; MODE_DEFAULTS
    // counts since only seven characters are compared, and NOPE_DEFX fails at its fourth. The
    // default HOST "gamma" loses to the instance's "beta". LONG_NAME_2 yields LONG_NAME, so
    // underscores inside a name are kept. The instance is asked for by its label "west2" here,
    // which finds the same one as the id "west 2".
    RUN_IN_CHILD({
        loadSubnodeExample();
        const char *extra[][2] = {
            {"P7_DB_USER_D", "u"},        {"P7_DB_OPT_DEF", "o"},  {"P7_DB_MODE_DEFAULTS", "m"},
            {"P7_DB_NOPE_DEFX", "n"},     {"P7_DB_HOST_DEFAULT", "gamma"},
            {"P7_DB_LONG_NAME_2", "ln"},  {"P7_DB2_HOST_2", "db2"}, {"P7_DB2_ZONE_DEFAULT", "z"},
            {"P7_DBX_2", "dbx"},
        };
        for (auto &e : extra) configMap.setConfigurationProperty(e[0], e[1]);
        EXPECT_EQ((std::map<std::string, std::string>{{"IDLABEL", "west2"},
                                                      {"SECTIONID", "west 2"},
                                                      {"HOST", "beta"},
                                                      {"PASSWORD", kPassword},
                                                      {"LONG_NAME", "ln"},
                                                      {"PORT", "5000"},
                                                      {"USER", "u"},
                                                      {"OPT", "o"},
                                                      {"MODE", "m"}}),
                  takeEnv(getSubnodeInstanceEnv("west2", "DB")));
    });
}

// Without a local map the instance environment is empty, 0+0, although P7_DB_HOST_1 is set in the
// process environment. Lookups by name do read that environment, so HOST and the key "a" are still
// found. None of these reads may switch the map to local mode.
TEST(SubnodeInstanceEnv, EnvironmentModeGivesAnEmptyEnvironment) {
    RUN_IN_CHILD({
        configtest::setEnvironmentInstance();
        testsupport::TraceCapture cap("all");
        EXPECT_TRUE(takeEnv(getSubnodeInstanceEnv("a", "DB")).empty());
        EXPECT_EQ(std::vector<std::string>{"Found 0+0 variables for subnode P7:a:DB"},
                  cap.messages("getSubnodeInstanceEnv"));
        EXPECT_EQ("h", takeText(getSubnodeConfigurationProperty("HOST", "DB", "a")));
        EXPECT_EQ(std::vector<std::string>{"a"}, takeKeys("DB"));
        EXPECT_FALSE(configMap.usingLocalMap());
    });
}

// Indexes may have gaps but the returned array does not. "north" gets index 3; after index 2 is
// removed, indexes 1 and 3 are left and come back as two adjacent keys. With "east-1" gone as
// well, count is 1 even though the remaining index is 3.
TEST(SubnodeKeys, KeysArePackedInIndexOrder) {
    RUN_IN_CHILD({
        loadSubnodeExample();
        testsupport::TraceCapture cap("all");
        EXPECT_EQ((std::vector<std::string>{"east-1", "west2"}), takeKeys("DB"));
        EXPECT_EQ(std::vector<std::string>{}, takeKeys("FS"));
        EXPECT_EQ((std::vector<std::string>{"Found 2 subnode instances of type DB",
                                            "Found no subnode instances of type FS"}),
                  cap.messages("getSubnodeKeys"));

        EXPECT_EQ(3, configMap.addSection("DB", "north"));
        configMap.removeSubnodeProperties("DB", 2);
        EXPECT_EQ((std::vector<std::string>{"east-1", "north"}), takeKeys("DB"));
        configMap.removeSection("DB", "east-1");
        EXPECT_EQ((std::vector<std::string>{"north"}), takeKeys("DB"));
        int count = -1;
        char **keys = getSubnodeKeys("DB", &count);
        EXPECT_EQ(1, count);
        for (int i = 0; i < count; ++i) free(keys[i]);
        free(keys);
    });
}

// A variable the agent knows but the process environment does not.
TEST(AgentEnvironment, LoadingCopiesTheAgentsValueAndItsMask) {
    // The file named by AGENT_ENV_FILE holds AGENT_ONLY and AGENT_PW, while ENV_ONLY exists in the
    // process environment alone. The unknown variable is tried first, while the map is still in
    // environment mode, since any successful load ends that mode. A loaded value goes into both
    // the local map and the process environment, and a mask is brought along only where the agent
    // has one.
    RUN_IN_CHILD({
        testsupport::TempDir temp("config_agent_env");
        std::string file =
            temp.write("agent.env", "AGENT_ONLY=from-agent\nAGENT_PW=s3cr3t-agent\nAGENT_PW_ZUN_TRACE=***\n");
        const char *path = file.c_str();
        setenv("AGENT_ENV_FILE", path, 1);
        unsetenv("AGENT_ONLY");
        setenv("ENV_ONLY", "env", 1);
        {
            testsupport::TraceCapture cap("all");
            loadAgentEnvironmentVariable("UNKNOWN_VAR");
            EXPECT_EQ(std::vector<std::string>{"Could not find any value for the variable UNKNOWN_VAR"},
                      cap.messages("loadAgentEnvironmentVariable"));
        }
        EXPECT_FALSE(configMap.usingLocalMap()) << "nothing changes for an unknown variable";
        EXPECT_STREQ("env", configMap.get("ENV_ONLY"));

        loadAgentEnvironmentVariable("AGENT_ONLY");
        EXPECT_TRUE(configMap.usingLocalMap());
        EXPECT_STREQ("from-agent", localValue("AGENT_ONLY"));
        EXPECT_STREQ("from-agent", getenv("AGENT_ONLY"));
        EXPECT_EQ(nullptr, localValue("AGENT_ONLY_ZUN_TRACE"));
        // The switch hides what was never loaded; loading brings it back.
        EXPECT_EQ(nullptr, configMap.get("ENV_ONLY"));
        loadAgentEnvironmentVariable("ENV_ONLY");
        EXPECT_STREQ("env", configMap.get("ENV_ONLY"));

        loadAgentEnvironmentVariable("AGENT_PW");
        EXPECT_STREQ("s3cr3t-agent", localValue("AGENT_PW"));
        EXPECT_STREQ("***", localValue("AGENT_PW_ZUN_TRACE"));
    });
}

// PLAIN can be read before the load and is gone after it, though nobody removed it from the
// process environment: the load creates the local map, and from then on only that is read. Code
// that needs further variables has to load each of them as well.
TEST(AgentEnvironment, LoadingTheProductCodeSwitchesToLocalMapMode) {
    RUN_IN_CHILD({
        setenv("ZUN_PRODUCT_CODE", "P7", 1);
        setenv("PLAIN", "p", 1);
        EXPECT_EQ("p", takeText(getConfigurationProperty("PLAIN")));
        loadAgentEnvironmentVariable("ZUN_PRODUCT_CODE");
        EXPECT_TRUE(configMap.usingLocalMap());
        EXPECT_EQ("P7", takeText(getConfigurationProperty("ZUN_PRODUCT_CODE")));
        EXPECT_EQ("<none>", takeText(getConfigurationProperty("PLAIN")));
        EXPECT_EQ(nullptr, cp_GetConfigurationProperty("PLAIN"));
    });
}

}  // namespace
