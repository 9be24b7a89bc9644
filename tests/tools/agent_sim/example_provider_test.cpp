// The example provider under the simulator: the client library's answers as
// the agent receives them, with no fault found.
#include <gtest/gtest.h>

#include "tests/support/sim_runner.h"

using simtest::runSim;
using simtest::SimResult;

namespace {

// With --json the simulator prints one JSON object a line, so the tests below can compare whole
// lines. The example provider is started with no arguments of its own.
SimResult runExample(const std::string &script) {
    return runSim({"--json"}, script, {EXAMPLE_PROVIDER_PATH});
}

}  // namespace

// Ids count the data and task requests from 1: start, stop and shutdown take no number, so the
// three requests for Volumes are 1 to 3 and the reboot task is 7. The request for Unknown leaves
// no line at all, not even a warning.
TEST(ExampleProvider, ServesItsTables) {
    SimResult r = runExample(
        "data Volumes\n"
        "start Volumes name=data\n"
        "data Volumes\n"
        "stop Volumes\n"
        "start Volumes name=none\n"
        "data Volumes\n"
        "task admin list\n"
        "task admin stop web\n"
        "data Services\n"
        "task - reboot\n"
        "data Unknown\n"
        "shutdown\n"
        "expect-exit 0\n");
    EXPECT_EQ(r.status, 0) << r.describe();
    std::vector<std::string> lines = r.lines();
    // One registration, two events, seven answers, the exit and the summary make 12. The check
    // must stop the test here, because lines[0] and begin() + 1 below need a line to exist.
    ASSERT_EQ(lines.size(), 12u) << r.out;
    // The groups come in the library's table order.
    EXPECT_TRUE(lines[0] == "{\"event\":\"registered\",\"groups\":[{\"name\":\"Volumes\",\"ver\":1},"
                            "{\"name\":\"Services\",\"ver\":1}]}" ||
                lines[0] == "{\"event\":\"registered\",\"groups\":[{\"name\":\"Services\",\"ver\":1},"
                            "{\"name\":\"Volumes\",\"ver\":1}]}")
        << lines[0];
    std::vector<std::string> rest(lines.begin() + 1, lines.end());
    // The order counts as much as the text. Filtering by name=data cuts three rows to one, while
    // name=none gives an error with rc 2 and not an empty table. Stopping web sends its event
    // before the answer to task 5, and request 6 then shows the new state.
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "{\"event\":\"event\",\"group\":\"Services\",\"rows\":[[\"example_provider\",\"started\"]]}",
                        "{\"event\":\"data\",\"id\":\"1\",\"group\":\"Volumes\",\"rows\":[[\"root\",\"/\",\"20480\","
                        "\"41\"],[\"data\",\"/srv\",\"512000\",\"87\"],[\"logs\",\"/var/log\",\"8192\",\"12\"]]}",
                        "{\"event\":\"data\",\"id\":\"2\",\"group\":\"Volumes\",\"rows\":[[\"data\",\"/srv\","
                        "\"512000\",\"87\"]]}",
                        "{\"event\":\"error\",\"id\":\"3\",\"group\":\"Volumes\",\"rc\":2}",
                        "{\"event\":\"task\",\"id\":\"4\",\"rc\":0,\"outputs\":[{\"value\":\"/ is 41% full\",\"inst\":"
                        "\"root\"},{\"value\":\"/srv is 87% full\",\"inst\":\"data\"},{\"value\":\"/var/log is 12% "
                        "full\",\"inst\":\"logs\"}]}",
                        "{\"event\":\"event\",\"group\":\"Services\",\"rows\":[[\"web\",\"stopped\"]]}",
                        "{\"event\":\"task\",\"id\":\"5\",\"rc\":0,\"outputs\":[]}",
                        "{\"event\":\"data\",\"id\":\"6\",\"group\":\"Services\",\"rows\":[[\"web\",\"stopped\"],"
                        "[\"backup\",\"running\"]]}",
                        "{\"event\":\"task\",\"id\":\"7\",\"rc\":1,\"outputs\":[{\"value\":\"unknown command: "
                        "reboot\"}]}",
                        "{\"event\":\"exit\",\"status\":0}",
                        "{\"event\":\"summary\",\"result\":\"ok\",\"violations\":0,\"timeouts\":0,"
                        "\"warnings\":0,\"exit_status\":0}",
                    }));
}

TEST(ExampleProvider, CopesWithHandWrittenRequests) {
    // A request in two chunks is answered; an element it does not know is
    // passed over; a lost connection ends it as a shutdown would.
    SimResult r = runExample(
        "chunks 30 \"<dataRequest id=\\\"c1\\\">\" \"<attrGroup name=\\\"Services\\\"/></dataRequest>\\n\"\n"
        "raw <bogus/>\\n\n"
        "data Services id=after\n"
        "close\n"
        "expect-exit 0\n");
    EXPECT_EQ(r.status, 0) << r.describe();
    // The id c1 stands in the hand-written text itself, so finding it shows that the two chunks
    // were joined into one request.
    EXPECT_NE(r.out.find("{\"event\":\"data\",\"id\":\"c1\",\"group\":\"Services\""), std::string::npos) << r.out;
    // This request follows the unknown element, so its answer shows that the provider went on
    // reading.
    EXPECT_NE(r.out.find("{\"event\":\"data\",\"id\":\"after\",\"group\":\"Services\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"event\":\"violation\""), std::string::npos) << r.out;
}

TEST(ExampleProvider, PassesTheConformanceCheck) {
    // The script is empty because the conformance mode makes its own requests; list is a task the
    // provider knows.
    SimResult r = runSim({"--conformance", "--task", "list"}, "", {EXAMPLE_PROVIDER_PATH});
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
    // The count is needed besides the search for FAILED, which an empty output would pass too.
    EXPECT_NE(r.out.find("conformance: 12 of 12 checks passed"), std::string::npos) << r.out;
}
