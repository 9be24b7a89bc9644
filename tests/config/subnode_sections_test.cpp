// Subnode sections: keys, indices, counts and the per-instance properties.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "zun/config_lookup.h"
#include "config/config_map.h"
#include "config/config_names.h"
#include "tests/config/config_test_helpers.h"
#include "tests/support/child_process.h"
#include "tests/support/trace_capture.h"

namespace {

using configtest::kPassword;
using configtest::loadSubnodeExample;
using configtest::localValue;
using configtest::takeText;

// The local map and the environment agree on every written property.
void expectProperty(const char *name, const char *value) {
    SCOPED_TRACE(name);
    // A null value expects the name to be absent from both stores, since EXPECT_STREQ takes two
    // null pointers as equal. P7_FS_COUNT in the example is checked that way.
    EXPECT_STREQ(value, localValue(name));
    EXPECT_STREQ(value, getenv(name));
}

// Letters of both cases, digits, underscore, dot and hyphen survive; blanks, other punctuation,
// control characters and bytes above 0x7F are dropped with nothing in their place. Different ids
// can therefore share a key: "west 2" and "west2" both give west2.
TEST(ValidCharFilter, KeepsNameCharactersAndDropsTheRest) {
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"east-1", "east-1"},
        {"A_z.9-", "A_z.9-"},
        {"west 2", "west2"},
        {"a/b:c\\d", "abcd"},
        {"x\xc3\xa9y\x80\xff", "xy"},
        {"tab\there\x7f", "tabhere"},
        {"#! /:", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        // The result belongs to the caller and goes back through free, the empty one included.
        char *key = zconfig::validCharFilter(c.in);
        ASSERT_NE(nullptr, key) << "an empty result is still a text";
        EXPECT_STREQ(c.out, key);
        free(key);
    }
    // Null in gives null out, which keeps a missing id apart from one that lost all its
    // characters, such as "#! /:" with its empty result.
    EXPECT_EQ(nullptr, zconfig::validCharFilter(nullptr));
}

// The load returns what each section was given: 1 and 2 for the instances, 0 for the defaults, -1
// for a section that is no subnode section and -3 for "#!", whose key is empty after filtering.
// The rejected section uses up no number, so the count stays at 2. Lookups by id filter the id
// first, so "west 2" and "west2" both find 2, but they respect case: WEST2 finds nothing.
TEST(SubnodeSections, ExampleSourceGivesIndicesAndProperties) {
    // The numbers below hold only for a map nobody has written yet: with a count left over from
    // another test, the first section would not get number 1.
    RUN_IN_CHILD({
        configtest::ExampleResults r = loadSubnodeExample();
        EXPECT_EQ(1, r.east);
        EXPECT_EQ(2, r.west);
        EXPECT_EQ(0, r.dbDefaults);
        EXPECT_EQ(-1, r.fs);
        EXPECT_EQ(-3, r.invalid);

        struct Property {
            // SECTIONID keeps the raw id only where filtering changed it. "west 2" has the key
            // west2 and P7_DB_SECTIONID_2; east-1 is its own key, so P7_DB_SECTIONID_1 is absent
            // and getSectionID answers with the key instead.
            const char *name;
            const char *value;  // null: absent
        } properties[] = {
            {"ZUN_PRODUCT_CODE", "P7"},
            {"P7_DB_COUNT", "2"},
            {"P7_DB_IDLABEL_1", "east-1"},
            {"P7_DB_HOST_1", "alpha"},
            {"P7_DB_IDLABEL_2", "west2"},
            {"P7_DB_SECTIONID_2", "west 2"},
            {"P7_DB_HOST_2", "beta"},
            {"P7_DB_PASSWORD_2", kPassword},
            {"P7_DB_PASSWORD_2_ZUN_TRACE", "xxx"},
            {"P7_DB_PORT_DEFAULT", "5000"},
            {"P7_DB_SECTIONID_1", nullptr},
            {"P7_DB_IDLABEL_3", nullptr},
            {"P7_FS_COUNT", nullptr},
        };
        for (const Property &p : properties) expectProperty(p.name, p.value);
        // The ten above and TIMEOUT; nothing else was written.
        EXPECT_EQ(11, configMap.localMap->size());

        EXPECT_EQ(2, configMap.getHighestSubnodeIndex("DB"));
        EXPECT_EQ(-1, configMap.getHighestSubnodeIndex("FS"));
        EXPECT_EQ("2", takeText(configMap.getSubnodeIndex("P7", "west 2", "DB")));
        EXPECT_EQ("2", takeText(configMap.getSubnodeIndex("P7", "west2", "DB")));
        EXPECT_EQ("<none>", takeText(configMap.getSubnodeIndex("P7", "WEST2", "DB")));
        EXPECT_EQ("<none>", takeText(configMap.getSubnodeIndex("P7", "west2", "FS")));
        EXPECT_STREQ("west2", configMap.getSubnodeKey("P7", "DB", 2));
        EXPECT_EQ(nullptr, configMap.getSubnodeKey("P7", "DB", 3));
        EXPECT_STREQ("west 2", configMap.getSectionID("DB", 2));
        EXPECT_STREQ("east-1", configMap.getSectionID("DB", 1));
        EXPECT_EQ(nullptr, configMap.getSectionID("DB", 3));
    });
}

// Each line at its own level: the section lines are detail lines, the
// invalid id and the property writes are written whatever the level.
TEST(SubnodeSections, ExampleSourceTraceLines) {
    // The number is announced before the id is checked, so "#!" appears with number 3 although
    // nothing is stored for it. Only the first instance of a type is marked as a new subnode type.
    const std::vector<std::string> sectionLines = {
        "Adding section DB ID east-1 with number 1 (new subnode type)",
        "Adding section DB ID west 2 with number 2 (new subnode)",
        "Defaults section DB found",
        "Section FS does not appear to be a subnode section",
        "Adding section DB ID #! with number 3 (new subnode)",
        "Invalid subnode id #!, ignoring"};
    // One line for each accepted instance, with the count as raised, 1 and then 2. "#!" is turned
    // away before the count changes and so has no line here.
    const std::vector<std::string> countLines = {"Found repeatable section DB number 1",
                                                 "Found repeatable section DB number 2"};
    // The order is checked too. The label, and SECTIONID where the id was changed, are written
    // before the count that brings the instance into view, which is why P7_DB_COUNT appears twice.
    // The password is followed directly by its _ZUN_TRACE companion. The messages carry names and
    // no values, so the password itself stays out of the trace.
    const std::vector<std::string> writeLines = {
        "Setting config value for property: ZUN_PRODUCT_CODE",
        "Setting config value for property: P7_DB_IDLABEL_1",
        "Setting config value for property: P7_DB_COUNT",
        "Setting config value for property: P7_DB_HOST_1",
        "Setting config value for property: P7_DB_IDLABEL_2",
        "Setting config value for property: P7_DB_SECTIONID_2",
        "Setting config value for property: P7_DB_COUNT",
        "Setting config value for property: P7_DB_HOST_2",
        "Setting config value for property: P7_DB_PASSWORD_2",
        "Setting config value for property: P7_DB_PASSWORD_2_ZUN_TRACE",
        "Setting config value for property: P7_DB_PORT_DEFAULT"};
    struct Case {
        const char *levels;
        // Whether the level lets the detail lines through. Without them one addSection line is
        // left, the one about the invalid id.
        bool detail;
    } cases[] = {{"all", true}, {"detail", true}, {"error", false}, {"none", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.levels);
        // The capture has to start before the load, because the expected writes begin with the
        // load's first one, ZUN_PRODUCT_CODE.
        RUN_IN_CHILD({
            testsupport::TraceCapture cap(c.levels);
            loadSubnodeExample();
            EXPECT_EQ(c.detail ? sectionLines
                               : std::vector<std::string>{"Invalid subnode id #!, ignoring"},
                      cap.messages("ConfigMap::addSection"));
            EXPECT_EQ(c.detail ? countLines : std::vector<std::string>{},
                      cap.messages("setHighestSubnodeIndex"));
            EXPECT_TRUE(cap.messages("ConfigMap::setSubnodeProperty").empty());
            EXPECT_EQ(writeLines, cap.messages("ConfigMap::setEnvProperty"));
        });
    }
}

// Three lookups give two lines. FS has no stored count, its highest index being -1, and a lookup
// there ends without the line; DB with a count of 0 still reports its <null>. The key shown is the
// filtered one, west2 for "west 2". The last check keeps out "(null)", the text glibc's printf
// puts in place of a null string.
TEST(SubnodeSections, IndexLookupTraceLines) {
    // The index comes back as allocated text, so lookups made just for their trace lines are freed
    // as well; free accepts the null results.
    RUN_IN_CHILD({
        loadSubnodeExample();
        testsupport::TraceCapture cap("all");
        free(configMap.getSubnodeIndex("P7", "west 2", "DB"));
        free(configMap.getSubnodeIndex("P7", nullptr, "DB"));
        free(configMap.getSubnodeIndex("P7", "x", "FS"));
        EXPECT_EQ((std::vector<std::string>{"Returning index = 2 for subnode key west2",
                                            "Returning index = <null> for subnode key <null>"}),
                  cap.messages("ConfigMap::getSubnodeIndex"));
        cap.clear();
        configMap.setConfigurationProperty("P7_DB_COUNT", "0");
        EXPECT_EQ(nullptr, configMap.getSubnodeIndex("P7", "west2", "DB"));
        EXPECT_EQ(std::vector<std::string>{"Returning index = <null> for subnode key west2"},
                  cap.messages("ConfigMap::getSubnodeIndex"));
        EXPECT_FALSE(cap.contains("(null)"));
    });
}

// Lookups by key read a kept index when nothing is traced and walk the
// instances when flow or detail tracing shows each step: both give the
// lowest index holding the key, pass over removed and emptied instances, and
// follow every write (removal, re-added key, changed count, another type),
// the index kept current by the writes themselves.
TEST(SubnodeSections, IndexedAndWalkedLookupsAgreeThroughWrites) {
    // The same id may be added more than once, and each addition gets its own number: DB starts
    // with a at 1 and 3, b at 2, c at 4 and d at 5. FS counts separately, so its c is number 1.
    RUN_IN_CHILD({
        setenv("ZUN_PRODUCT_CODE", "P7", 1);
        loadAgentEnvironmentVariable("ZUN_PRODUCT_CODE");
        for (const char *id : {"a", "b", "a", "c", "d"}) configMap.addSection("DB", id);
        configMap.addSection("FS", "c");
        const std::vector<std::string> keys = {"a", "b", "c", "d", "e"};
        auto lookups = [&](const char *type) {
            std::string out;
            for (const std::string &k : keys)
                out += k + "=" + takeText(configMap.getSubnodeIndex("P7", k.c_str(), type)) + " ";
            return out;
        };
        struct Step {
            // The steps build on one another and cannot be reordered. Removing section a clears
            // label 1, so a moves to 3; emptying label 2 loses b; giving label 5 the key a loses d
            // but leaves a at 3, the lower index. The new e gets 6. A count of 4 hides e without
            // deleting its label, so raising the count to 8 brings back e=6 and uncovers the b
            // written to label 8. Label 07 is not the name of index 7, so d stays missing.
            std::function<void()> write;
            const char *db;  // the results for DB after the write
        };
        const Step steps[] = {
            {[] {}, "a=1 b=2 c=4 d=5 e=<none> "},
            {[] { configMap.removeSection("DB", "a"); }, "a=3 b=2 c=4 d=5 e=<none> "},
            {[] { configMap.setConfigurationProperty("P7_DB_IDLABEL_2", ""); },
             "a=3 b=<none> c=4 d=5 e=<none> "},
            {[] { configMap.setConfigurationProperty("P7_DB_IDLABEL_5", "a"); },
             "a=3 b=<none> c=4 d=<none> e=<none> "},
            {[] { configMap.addSection("DB", "e"); }, "a=3 b=<none> c=4 d=<none> e=6 "},
            {[] { configMap.setConfigurationProperty("P7_DB_COUNT", "4"); },
             "a=3 b=<none> c=4 d=<none> e=<none> "},
            // Keys above the count, and names no walk reads, wait unseen.
            {[] { configMap.setConfigurationProperty("P7_DB_IDLABEL_8", "b"); },
             "a=3 b=<none> c=4 d=<none> e=<none> "},
            {[] { configMap.setConfigurationProperty("P7_DB_IDLABEL_07", "d"); },
             "a=3 b=<none> c=4 d=<none> e=<none> "},
            {[] { configMap.setConfigurationProperty("P7_DB_COUNT", "8"); },
             "a=3 b=8 c=4 d=<none> e=6 "},
            // The lowest holder goes; the next one answers.
            {[] { configMap.remove("P7_DB_IDLABEL_3"); }, "a=5 b=8 c=4 d=<none> e=6 "},
        };
        for (const Step &step : steps) {
            step.write();
            SCOPED_TRACE(step.db);
            // These lookups come straight after the write and before any capture, so they show
            // whether the write itself brought the kept index up to date.
            EXPECT_EQ(step.db, lookups("DB"));
            // No step writes to FS, so its answers must stay the same throughout.
            EXPECT_EQ("a=<none> b=<none> c=1 d=<none> e=<none> ", lookups("FS"));
            EXPECT_EQ(step.db, lookups("DB"));  // after the other type
            // Raising getSubnodeKey alone is enough to make the lookup walk. The capture is local
            // to the loop body, so the next step's write starts without it.
            testsupport::TraceCapture walk("error,ConfigMap::getSubnodeKey=all");
            EXPECT_EQ(step.db, lookups("DB"));
            // Proof that the lookup above really walked; without it the same answers could have
            // come from the kept index. The walk visits index 1 even after its label has been
            // removed.
            EXPECT_TRUE(walk.contains("Lookup of pc=P7 subnodeTYpe=DB index=1"));
        }
    });
}

// removeSection takes away the label but leaves HOST_1 and the count, so the next section gets 3
// and not the vacated 1. Handing out 1 again would give north the HOST alpha left behind by
// east-1. removeSubnodeProperties clears the names of one index with their trace companions and
// does not lower the count either.
TEST(SubnodeSections, RemovalsKeepCountsAndIndicesAreNotReused) {
    RUN_IN_CHILD({
        loadSubnodeExample();
        configMap.removeSection("DB", "east-1");
        EXPECT_EQ(nullptr, localValue("P7_DB_IDLABEL_1"));
        EXPECT_STREQ("east-1", getenv("P7_DB_IDLABEL_1")) << "the environment is left alone";
        EXPECT_STREQ("alpha", localValue("P7_DB_HOST_1"));
        EXPECT_STREQ("2", localValue("P7_DB_COUNT"));
        EXPECT_EQ("<none>", takeText(configMap.getSubnodeIndex("P7", "east-1", "DB")));

        EXPECT_EQ(3, configMap.addSection("DB", "north"));

        configMap.removeSubnodeProperties("DB", 2);
        for (const char *gone : {"P7_DB_IDLABEL_2", "P7_DB_SECTIONID_2", "P7_DB_HOST_2",
                                 "P7_DB_PASSWORD_2", "P7_DB_PASSWORD_2_ZUN_TRACE"})
            EXPECT_EQ(nullptr, localValue(gone)) << gone;
        for (const char *kept : {"P7_DB_COUNT", "P7_DB_PORT_DEFAULT", "P7_DB_HOST_1",
                                 "P7_DB_IDLABEL_3", "ZUN_PRODUCT_CODE", "TIMEOUT"})
            EXPECT_NE(nullptr, localValue(kept)) << kept;
        EXPECT_STREQ("3", localValue("P7_DB_COUNT"));
    });
}

// A name is removed if it starts with P7_DB_ and ends in _1, with or without _ZUN_TRACE after
// that. HOST_11 and HOST_21 end in the digit 1 but not in _1, and P7_DB2_NAME_1 lacks the
// underscore after DB, so they stay; P7_DB_X_NAME_1 meets both conditions and goes. A negative
// index such as -2 means the DEFAULT names, as it does when writing.
TEST(SubnodeSections, RemovingInstancePropertiesMatchesWholeIndexSuffixes) {
    // True as the last argument also writes a _ZUN_TRACE companion, so HOST_1 and HOST_DEFAULT
    // have one to be removed with them.
    RUN_IN_CHILD({
        configMap.setConfigurationProperty("ZUN_PRODUCT_CODE", "P7");
        configMap.setSubnodeProperty("DB", 1, "HOST", "h1", true);
        configMap.setSubnodeProperty("DB", 11, "HOST", "h11", false);
        configMap.setSubnodeProperty("DB", 21, "HOST", "h21", false);
        configMap.setSubnodeProperty("DB", 0, "HOST", "hd", true);
        // DB_X begins with DB and "_": it shares DB's prefix.
        configMap.setSubnodeProperty("DB_X", 1, "NAME", "x1", false);
        configMap.setSubnodeProperty("DB2", 1, "NAME", "y1", false);

        configMap.removeSubnodeProperties("DB", 1);
        for (const char *gone : {"P7_DB_HOST_1", "P7_DB_HOST_1_ZUN_TRACE", "P7_DB_X_NAME_1"})
            EXPECT_EQ(nullptr, localValue(gone)) << gone;
        for (const char *kept : {"P7_DB_HOST_11", "P7_DB_HOST_21", "P7_DB_HOST_DEFAULT",
                                 "P7_DB_HOST_DEFAULT_ZUN_TRACE", "P7_DB2_NAME_1"})
            EXPECT_NE(nullptr, localValue(kept)) << kept;
        EXPECT_STREQ("h1", getenv("P7_DB_HOST_1"));

        configMap.removeSubnodeProperties("DB", -2);
        EXPECT_EQ(nullptr, localValue("P7_DB_HOST_DEFAULT"));
        EXPECT_EQ(nullptr, localValue("P7_DB_HOST_DEFAULT_ZUN_TRACE"));
        EXPECT_STREQ("h11", localValue("P7_DB_HOST_11"));
    });
}

// With the values coming from the environment, the removals must neither switch the map over to
// local storage nor hide variables: the label a and the host h of instance 1 still answer
// afterwards.
TEST(SubnodeSections, RemovalsInEnvironmentModeChangeNothing) {
    RUN_IN_CHILD({
        configtest::setEnvironmentInstance();
        configMap.removeSection("DB", "a");
        configMap.removeSubnodeProperties("DB", 1);
        EXPECT_FALSE(configMap.usingLocalMap());
        EXPECT_STREQ("a", configMap.get("P7_DB_IDLABEL_1"));
        EXPECT_STREQ("h", configMap.get("P7_DB_HOST_1"));
    });
}

// An index above 0 becomes a decimal suffix, up to the ten digits of INT_MAX; 0 and anything below
// become DEFAULT. The final size of 5 is the product code plus four properties, so
// setSubnodeProperty writes no count, and no _ZUN_TRACE companion when its last argument is false.
TEST(SubnodeSections, IndexZeroAndBelowWriteTheDefault) {
    RUN_IN_CHILD({
        configMap.setConfigurationProperty("ZUN_PRODUCT_CODE", "P7");
        struct Case {
            int index;
            const char *name;
        } cases[] = {{0, "P7_DB_A_DEFAULT"}, {-4, "P7_DB_B_DEFAULT"}, {1, "P7_DB_C_1"},
                     {INT_MAX, "P7_DB_D_2147483647"}};
        const char *props[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i) {
            configMap.setSubnodeProperty("DB", cases[i].index, props[i], "v", false);
            expectProperty(cases[i].name, "v");
        }
        EXPECT_EQ(5, configMap.localMap->size());
    });
}

// A type's count as stored: read like a decimal integer, but a value that
// is no possible count means no instances, and the index never overflows.
TEST(SubnodeSections, CountsOutOfRangeMeanNoInstances) {
    // At the top of the range addSection has to refuse with -3, since one more than 2147483647
    // would overflow an int. The check for the label with suffix -2147483648 would catch an index
    // that wrapped round. A null id means the defaults section and still gives 0, because it takes
    // no number.
    RUN_IN_CHILD({
        configMap.setConfigurationProperty("ZUN_PRODUCT_CODE", "P7");
        struct Case {
            // Leading blanks and a plus sign are accepted and reading stops at the first character
            // that is no digit, so "7x" is 7 and "abc" is 0. 2147483648 is one past INT_MAX and
            // gives 0 instead of wrapping to a negative count.
            const char *stored;
            // A stored count that is unusable gives 0, unlike the -1 for a type that has no count
            // at all.
            int highest;
        } cases[] = {
            {"2", 2},   {"  +3", 3}, {"7x", 7},           {"abc", 0},
            {"", 0},    {"-0", 0},   {"-4", 0},           {"-1", 0},
            {"99999999999", 0},      {"2147483648", 0},   {"2147483647", INT_MAX},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.stored);
            configMap.setConfigurationProperty("P7_DB_COUNT", c.stored);
            EXPECT_EQ(c.highest, configMap.getHighestSubnodeIndex("DB"));
            // Keys are fetched for the zero rows only; 2147483647 would call for an array with a
            // slot for every possible index.
            if (c.highest == 0) {
                // Starts at -1 so that the 0 expected below must have been written by the call.
                int count = -1;
                char **keys = getSubnodeKeys("DB", &count);
                // Even with no instances there is an array, which the caller frees.
                ASSERT_NE(nullptr, keys);
                EXPECT_EQ(0, count);
                free(keys);
            }
        }
        testsupport::TraceCapture cap("error");
        configMap.setConfigurationProperty("P7_DB_COUNT", "-4");
        configMap.getHighestSubnodeIndex("DB");
        EXPECT_EQ(std::vector<std::string>{"Count P7_DB_COUNT=-4 is out of range, no instances"},
                  cap.messages("ConfigMap::getHighestSubnodeIndex"));
        configMap.setConfigurationProperty("P7_DB_COUNT", "2147483647");
        // The count is at its limit: no further index can be handed out.
        EXPECT_EQ(-3, configMap.addSection("DB", "one-more"));
        EXPECT_STREQ("2147483647", configMap.get("P7_DB_COUNT"));
        EXPECT_EQ(nullptr, configMap.get("P7_DB_IDLABEL_-2147483648"));
        EXPECT_EQ(0, configMap.addSection("DB", nullptr)) << "defaults need no index";
    });
}

// Counts that fit an int but whose key array would not fit the address
// space: reachable only where pointers are 32 bits.
TEST(SubnodeSections, KeyArrayThatCannotBeSizedMeansNoInstances) {
    // At four bytes a pointer, 1073741824 entries need 4294967296 bytes, one more than a 32-bit
    // size can hold, and the product would wrap to 0.
    if (sizeof(char *) != 4) GTEST_SKIP() << "needs 32-bit pointers";
    RUN_IN_CHILD({
        configMap.setConfigurationProperty("ZUN_PRODUCT_CODE", "P7");
        configMap.setConfigurationProperty("P7_DB_COUNT", "1073741824");
        int count = -1;
        char **keys = getSubnodeKeys("DB", &count);
        ASSERT_NE(nullptr, keys);
        EXPECT_EQ(0, count);
        free(keys);
    });
}

// With no code the names simply start with the underscore, as in _DB_COUNT. The writes and the
// lookups given a null code must agree on that prefix, or instances would be stored where no
// lookup finds them. PORT has no value for instance 1 and is answered by _DB_PORT_DEFAULT. The
// trace shows the code as empty text, "pc=", not as <null>.
TEST(SubnodeSections, MissingProductCodeCountsAsEmptyText) {
    // The variable is cleared first, so that a code set for the test run cannot become the prefix.
    RUN_IN_CHILD({
        unsetenv("ZUN_PRODUCT_CODE");
        EXPECT_EQ(1, configMap.addSection("DB", "a b"));
        configMap.setSubnodeProperty("DB", 1, "HOST", "h", false);
        configMap.setSubnodeProperty("DB", 0, "PORT", "9", false);
        for (const char *name : {"_DB_COUNT", "_DB_IDLABEL_1", "_DB_SECTIONID_1", "_DB_HOST_1",
                                 "_DB_PORT_DEFAULT"})
            EXPECT_NE(nullptr, localValue(name)) << name;

        EXPECT_EQ("1", takeText(getSubnodeIndex(nullptr, "a b", "DB")));
        EXPECT_EQ("ab", takeText(getSubnodeKey(nullptr, "DB", 1)));
        EXPECT_STREQ("h", cp_GetSubnodeConfigurationProperty("HOST", "DB", "ab"));
        EXPECT_EQ("9", takeText(getSubnodeConfigurationProperty("PORT", "DB", "ab")));
        EXPECT_EQ("h", takeText(getSubnodeConfigurationVariable(nullptr, "DB", "HOST", "1")));
        HashMap *env = getSubnodeInstanceEnv("ab", "DB");
        EXPECT_STREQ("h", static_cast<const char *>(env->get("HOST")));
        freeSubnodeInstanceEnv(env);
        int count = 0;
        char **keys = getSubnodeKeys("DB", &count);
        ASSERT_EQ(1, count);
        EXPECT_STREQ("ab", keys[0]);
        free(keys[0]);
        free(keys);
        configMap.removeSubnodeProperties("DB", 1);
        EXPECT_EQ(nullptr, localValue("_DB_HOST_1"));
        configMap.removeSection("DB", "a b");
        testsupport::TraceCapture cap("all");
        free(getSubnodeKey(nullptr, "DB", 1));
        EXPECT_EQ((std::vector<std::string>{"Lookup of pc= subnodeTYpe=DB index=1",
                                            "subnode key for subnode type DB not found"}),
                  cap.messages("getSubnodeKey"));
        EXPECT_FALSE(cap.contains("<null>"));
        EXPECT_FALSE(cap.contains("(null)"));
    });
}

// PORT falls back to P7_DB_PORT_DEFAULT, 5000. TIMEOUT has no DB default and falls through to the
// plain value 30. Removing a null id must not be taken for the defaults section or for every
// section: all 11 entries remain.
TEST(SubnodeSections, NullKeyMatchesNothing) {
    RUN_IN_CHILD({
        loadSubnodeExample();
        EXPECT_EQ(nullptr, configMap.getSubnodeIndex("P7", nullptr, "DB"));
        EXPECT_EQ(nullptr, getSubnodeIndex("P7", nullptr, "DB"));
        // Without an instance the default and then the plain value answer.
        EXPECT_STREQ("5000", cp_GetSubnodeConfigurationProperty("PORT", "DB", nullptr));
        EXPECT_STREQ("30", cp_GetSubnodeConfigurationProperty("TIMEOUT", "DB", nullptr));
        configMap.removeSection("DB", nullptr);
        EXPECT_EQ(11, configMap.localMap->size());
    });
}

}  // namespace
