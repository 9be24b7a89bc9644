// Level settings and their caching in anchors.
#include <gtest/gtest.h>

#include "platform/framework/framework_control.h"
#include "tests/platform/framework/scoped_env.h"
#include "tests/support/trace_capture.h"
#include "util/trace.h"

namespace {

// Like the anchor TRACE_FUNCTION makes, with its own unit.
struct LocalAnchor {
    // The anchor points into this unit and at its stamp, so a copied LocalAnchor would still refer
    // to the original's unit.
    TraceUnit unit = {"test.cpp", "date", "time", "1.0", "test", 1};
    TraceAnchor anchor;
    explicit LocalAnchor(const char *function)
        : anchor{&unit, function, static_cast<int>(strlen(function)), 1, &unit.stamp, 0, 0} {}
};

// A new anchor for each call means no level cached for an earlier text can answer.
int levelOf(const char *levelText, const char *function) {
    FW_SetLevels(levelText);
    LocalAnchor a(function);
    return TRACE_Sync(&a.anchor);
}

struct LevelCase {
    const char *levelText;
    const char *function;
    // A set of bits: 0x80 error, 0x40 flow, 0x01 detail. Names joined by "+" are combined, so
    // detail+flow is 0x41; 0xFFFFFFFF sets all 32 bits and reads as -1 in an int.
    int level;
};

// An item with one bad part is dropped whole: "detail+" falls back to the error default 0x80 and
// does not count as detail. In "F=loud,flow" the pattern is lost, so F gets the default flow.
const LevelCase kLevelCases[] = {
    {"", "F", 0x80},
    {"none", "F", 0x00},
    {"error", "F", 0x80},
    {"flow", "F", 0x40},
    {"detail", "F", 0x01},
    {"all", "F", 0xFF},
    {"detail+flow", "F", 0x41},
    {"ERROR+Detail", "F", 0x81},
    {"0xC1", "F", 0xC1},
    {"193", "F", 193},
    {"0x40+detail", "F", 0x41},
    {"0xFFFFFFFF", "F", -1},
    {" detail , F = flow ", "F", 0x40},
    {"flow,detail", "F", 0x01},  // later default wins
    {"detail,", "F", 0x01},
    // per-function patterns
    {"error,ConfigMap::*=detail+flow", "ConfigMap::get", 0x41},
    {"error,ConfigMap::*=detail+flow", "ClientSocket::open", 0x80},
    {"error,ConfigMap::*=detail+flow", "ConfigMapX::get", 0x80},
    {"ConfigMap::*=flow,ConfigMap::get=none", "ConfigMap::get", 0x00},
    {"ConfigMap::*=flow,ConfigMap::get=none", "ConfigMap::set", 0x40},
    {"ConfigMap::get=none,ConfigMap::*=flow", "ConfigMap::get", 0x40},  // later pattern wins
    {"ConfigMap::*=flow,none", "ConfigMap::get", 0x40},  // a default does not override a pattern
    {"Client?ocket::*=all", "ClientSocket::open", 0xFF},
    {"*=detail", "pw_client::main", 0x01},
    // malformed items are skipped, the rest still counts
    {"bogus", "F", 0x80},
    {"detail,bogus", "F", 0x01},
    {"detail+", "F", 0x80},
    {"+detail", "F", 0x80},
    {"-1", "F", 0x80},
    {"0x1FFFFFFFF", "F", 0x80},
    {"12abc", "F", 0x80},
    {"=flow", "F", 0x80},
    {"F=", "F", 0x80},
    {"F=loud,flow", "F", 0x40},
};

TEST(TraceLevels, SyntaxTable) {
    ScopedEnv env;
    env.set("AGENT_TRACE", nullptr);
    for (const LevelCase &c : kLevelCases)
        EXPECT_EQ(c.level, levelOf(c.levelText, c.function)) << "\"" << c.levelText << "\" for " << c.function;
    // Null hands control back to AGENT_TRACE, cleared above, so the last row's setting does not
    // reach later tests.
    FW_SetLevels(nullptr);
}

TEST(TraceLevels, EnvironmentVariableAndUnsetDefault) {
    ScopedEnv env;
    env.set("AGENT_TRACE", "flow,Env::*=detail");
    // A changed AGENT_TRACE is followed by this call each time, so that the new text is taken up.
    FW_SetLevels(nullptr);
    LocalAnchor inside("Env::read"), outside("Other");
    EXPECT_EQ(0x01, TRACE_Sync(&inside.anchor));
    EXPECT_EQ(0x40, TRACE_Sync(&outside.anchor));

    env.set("AGENT_TRACE", nullptr);
    FW_SetLevels(nullptr);
    EXPECT_EQ(TRACE_ERROR, TRACE_Sync(&inside.anchor));
}

// Units are static blocks of loaded code; those are the ones that get bumped.
LocalAnchor a("A"), b("B"), unseen("U");

TEST(TraceStamps, SyncCachesLevelAndStampAndLevelChangeBumpsSeenUnits) {
    FW_SetLevels("detail");
    // Different starting stamps show that a level change adds one to each unit's own stamp, 1 to 2
    // and 7 to 8, and does not give them a common value.
    b.unit.stamp = 7;
    EXPECT_EQ(0x01, TRACE_Sync(&a.anchor));
    EXPECT_EQ(0x01, TRACE_Sync(&b.anchor));
    EXPECT_EQ(1, a.anchor.cachedStamp);
    EXPECT_EQ(0x01, a.anchor.cachedLevel);
    EXPECT_EQ(7, b.anchor.cachedStamp);

    FW_SetLevels("flow");
    EXPECT_EQ(2, a.unit.stamp);
    EXPECT_EQ(8, b.unit.stamp);
    EXPECT_EQ(1, unseen.unit.stamp);  // never synchronised: its anchors are fresh anyway
    // This difference marks the cached level as out of date; the next TRACE_Sync fetches the new
    // level and copies the stamp.
    EXPECT_NE(a.anchor.cachedStamp, a.unit.stamp);

    EXPECT_EQ(0x40, TRACE_Sync(&a.anchor));
    EXPECT_EQ(2, a.anchor.cachedStamp);
    EXPECT_EQ(0x40, a.anchor.cachedLevel);
    FW_SetLevels(nullptr);
}

// Called again after each level change, so the anchor behind TRACE_FUNCTION has to notice that its
// cached level is stale.
int tracedTwice() {
    TRACE_FUNCTION("Stamps::traced");
    TRACE_DETAIL_MSG("detail on");
    TRACE_RETURN(3);
}

TEST(TraceStamps, TracedFunctionFollowsLevelChanges) {
    testsupport::TraceCapture trace("none");
    tracedTwice();
    EXPECT_TRUE(trace.records().empty());

    FW_SetLevels("Stamps::*=detail+flow");
    tracedTwice();
    // Flow brings the entry and exit lines, detail the message between them; with flow alone,
    // below, just the message disappears.
    EXPECT_EQ("Stamps::traced entry\nStamps::traced detail on\nStamps::traced exit rc=3\n", trace.all());

    trace.clear();
    FW_SetLevels("Stamps::*=flow");
    tracedTwice();
    EXPECT_EQ("Stamps::traced entry\nStamps::traced exit rc=3\n", trace.all());
}

}  // namespace
