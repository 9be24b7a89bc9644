// agent_sim against providers that are out to break it: messages nested
// past any sense, messages without end or past the size limit.  Each case
// must end in findings, never in a crash, a hang or an exhausted memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sim_runner.h"

using simtest::runSim;
using simtest::SimResult;

namespace {

const std::string kReg =
    "send:<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"G\" ver=\"1\"/>"
    "</attrGroupList></cpciRegister>\\n";
const std::string kAnswer = "send:<dataResponse id=\"1\"><attrGroup name=\"G\"></attrGroup></dataResponse>\\n";
// Deeper than a native stack holds frames of a recursive walk.
const std::string kDeep = "25000";

std::vector<std::string> fake(std::vector<std::string> steps) {
    steps.insert(steps.begin(), FAKE_PROVIDER_PATH);
    return steps;
}

std::vector<std::string> linesWith(const SimResult &r, const std::string &part) {
    std::vector<std::string> found;
    for (const std::string &l : r.lines())
        if (l.find(part) != std::string::npos) found.push_back(l);
    return found;
}

std::string describe(const SimResult &r) { return "status " + std::to_string(r.status) + "\n" + r.out + r.err; }

}  // namespace

TEST(HostileProvider, EachCaseEndsInItsFinding) {
    struct Case {
        const char *name;
        std::vector<std::string> options;
        std::vector<std::string> steps;
        const char *script;
        const char *violation;
    } cases[] = {
        {"answer nested deep",
         {},
         {kReg, "recv", "send:<dataResponse id=\"1\"><attrGroup name=\"G\">", "repeat:" + kDeep + ":<in>",
          "repeat:" + kDeep + ":</in>", "send:</attrGroup></dataResponse>\\n", kAnswer, "recv"},
         "data G\nshutdown\n",
         "elements nested deeper than 64 levels at byte 289: <dataResponse id=\\\"1\\\"><attrGroup"},
        {"registration nested deep",
         {},
         {"send:<cpciRegister ver=\"5\"><attrGroupList>", "repeat:" + kDeep + ":<attrGroup name=\"G\" ver=\"1\">",
          "repeat:" + kDeep + ":</attrGroup>", "send:</attrGroupList></cpciRegister>\\n", kReg, "recv"},
         "shutdown\n",
         "elements nested deeper than 64 levels at byte "},
        {"no terminator, then the end",
         {"--max-message", "65536"},
         {kReg, "repeat:200000:x", "close"},
         "",
         "connection closed in the middle of a message of 200000 bytes, which is larger than the limit of 65536 "
         "bytes: xxxx"},
        {"a valid answer past the limit",
         {"--max-message", "1000"},
         {kReg, "recv", "send:<dataResponse id=\"1\"><attrGroup name=\"G\">",
          "repeat:100:<in><al><a v=\"0123456789\"/></al></in>", "send:</attrGroup></dataResponse>\\n", kAnswer,
          "recv"},
         "data G\nshutdown\n",
         "a message of 3768 bytes is larger than the limit of 1000 bytes: <dataResponse id=\\\"1\\\">"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = {"--json", "--timeout", "20"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        SimResult r = runSim(options, c.script, fake(c.steps));
        EXPECT_EQ(r.status, 1) << describe(r);
        std::vector<std::string> violations = linesWith(r, "\"event\":\"violation\"");
        ASSERT_EQ(violations.size(), 1u) << r.out;
        EXPECT_NE(violations[0].find(c.violation), std::string::npos) << violations[0];
        EXPECT_TRUE(linesWith(r, "\"event\":\"timeout\"").empty()) << r.out;
        EXPECT_EQ(linesWith(r, "\"event\":\"exit\"").size(), 1u) << r.out;
    }
}

TEST(HostileProvider, ConformanceOfADeepRegistrationFailsItsFirstCheck) {
    SimResult r = runSim({"--conformance", "--timeout", "2"}, "",
                         fake({"send:<cpciRegister ver=\"5\"><attrGroupList>",
                               "repeat:" + kDeep + ":<attrGroup name=\"G\" ver=\"1\">",
                               "repeat:" + kDeep + ":</attrGroup>", "send:</attrGroupList></cpciRegister>\\n",
                               "recv-all"}));
    EXPECT_EQ(r.status, 1) << describe(r);
    std::vector<std::string> lines = r.lines();
    ASSERT_FALSE(lines.empty()) << describe(r);
    EXPECT_EQ(lines[0].find("FAILED  registration"), 0u) << lines[0];
    EXPECT_NE(lines[0].find("elements nested deeper than 64 levels"), std::string::npos) << lines[0];
    EXPECT_EQ(lines.back(), "conformance: 0 of 12 checks passed");
}

TEST(HostileProvider, CharacterReferencesReadOneWayWhateverElseTheMessageHolds) {
    // The second event holds a control byte, which XML does not allow.
    SimResult r = runSim({"--json"}, "sleep 100\n",
                         fake({kReg,
                               "send:<pureEvent><attrGroup name=\"G\"><in><al><a v=\"caf&#xE9;\"/></al></in>"
                               "</attrGroup></pureEvent>\\n",
                               "send:<pureEvent><attrGroup name=\"G\"><in><al><a v=\"caf&#xE9;\x01\"/></al></in>"
                               "</attrGroup></pureEvent>\\n"}));
    std::vector<std::string> events = linesWith(r, "\"event\":\"event\"");
    ASSERT_EQ(events.size(), 2u) << describe(r);
    EXPECT_NE(events[0].find("\"rows\":[[\"caf\xc3\xa9\"]]"), std::string::npos) << events[0];
    EXPECT_NE(events[1].find("\"rows\":[[\"caf\xc3\xa9\\u0001\"]]"), std::string::npos) << events[1];
}
