// agent_sim run as a program against the scripted fake provider: what it
// sends, what it shows, and that each fault of the provider is caught.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "tests/support/sim_runner.h"
#include "tests/tools/agent_sim/fake_steps.h"
#include "tests/support/temp_dir.h"

using simtest::runSim;
using simtest::SimResult;

namespace {

// Registers group G with version 1 and group H with version 2. The doubled backslash leaves a
// backslash and an n in the step, which is how these steps spell the line feed that ends a
// message. One case below drops the leading "send:" with substr(5) to put an XML declaration in
// front, so the text must go on starting with those five characters.
const std::string kReg =
    "send:<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"G\" ver=\"1\"/>"
    "<attrGroup name=\"H\" ver=\"2\"/></attrGroupList></cpciRegister>\\n";

// Builds a send step for a data response without rows. The id and the group go into the XML as
// they are, so callers pass values that need no escaping.
std::string answer(const std::string &id, const std::string &group = "G") {
    return "send:<dataResponse id=\"" + id + "\"><attrGroup name=\"" + group + "\"></attrGroup></dataResponse>\\n";
}

// A socket bound to a free port of 127.0.0.1, and that port; -1 on failure.
int boundLoopbackSocket(std::string &port) {
    // The zeroed address leaves the port at 0, which asks the kernel for a free one; getsockname
    // then reads back which one it chose. The socket is bound but does not listen yet, and the
    // caller closes it.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The order matters: bind and getsockname are skipped when there is no socket, and getsockname
    // has a port to report only after bind has succeeded.
    if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        if (s >= 0) close(s);
        return -1;
    }
    port = std::to_string(ntohs(addr.sin_port));
    return s;
}

}  // namespace

// Plays one session with the script's request commands and compares the provider's log of received
// messages byte for byte, so a change in attribute order or escaping shows up here.
TEST(AgentSim, SendsEachRequestKind) {
    testsupport::TempDir dir;
    std::string log = dir.path("requests");
    // Requests without an id are numbered from 1, and an explicit id uses up no number: the first
    // data request is 1, the one with abc leaves the count alone, the two tasks get 2 and 3, and
    // the request for X gets 4. The raw and chunks lines bring their own ids, r1 and c1, and
    // answers to those are accepted too.
    const char *script =
        "start G FAMUUID=f1 \"CONCAT=a b<&>\"\n"
        "data G\n"
        "stop G shuttingDown\n"
        "data G id=abc\n"
        "stop H\n"
        "task root ls -l\n"
        "task - whoami\n"
        "data X\n"
        "raw <dataRequest id=\"r1\"><attrGroup name=\"G\"/></dataRequest>\\n\n"
        "chunks 20 <taskRequest \" id=\\\"c1\\\"><task command=\\\"x\\\"/></taskRequest>\\n\"\n"
        "shutdown\n";
    // The recv steps match the eleven messages the script sends, one for one. Group X is not
    // registered, so its request gets no answer here, and the run must still end without a
    // violation.
    SimResult r = runSim({"--json"}, script,
                         fake({"log:" + log, kReg, "recv", "recv", answer("1"), "recv", "recv", answer("abc"), "recv",
                               "recv", "send:<taskResponse id=\"2\" rc=\"0\"/>\\n", "recv",
                               "send:<taskResponse id=\"3\" rc=\"1\"/>\\n", "recv", "recv", answer("r1"), "recv",
                               "send:<taskResponse id=\"c1\" rc=\"0\"/>\\n", "recv"}));
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_TRUE(r.linesWith("\"event\":\"violation\"").empty()) << r.out;
    // The data request between start and stop carries requestStartedID 1; the later one for G,
    // after the stop, does not. H was never started, so its stop has no requestStartedID either.
    // The value a b<&> is escaped on the wire.
    EXPECT_EQ(simtest::readFile(log),
              "<startRequestInfo requestStartedID=\"1\" ag=\"G\"><requestInfo name=\"FAMUUID\" value=\"f1\"/>"
              "<requestInfo name=\"CONCAT\" value=\"a b&lt;&amp;&gt;\"/></startRequestInfo>\n"
              "<dataRequest id=\"1\" requestStartedID=\"1\"><attrGroup name=\"G\"/></dataRequest>\n"
              "<stopRequestInfo requestStartedID=\"1\" ag=\"G\" shuttingDown=\"TRUE\"/>\n"
              "<dataRequest id=\"abc\"><attrGroup name=\"G\"/></dataRequest>\n"
              "<stopRequestInfo ag=\"H\"/>\n"
              "<taskRequest id=\"2\"><task command=\"ls -l\" user=\"root\"/></taskRequest>\n"
              "<taskRequest id=\"3\"><task command=\"whoami\"/></taskRequest>\n"
              "<dataRequest id=\"4\"><attrGroup name=\"X\"/></dataRequest>\n"
              "<dataRequest id=\"r1\"><attrGroup name=\"G\"/></dataRequest>\n"
              "<taskRequest id=\"c1\"><task command=\"x\"/></taskRequest>\n"
              "<shutdown/>\n");
}

// One session that gets every kind of answer, shown in each output form.
class Shown : public ::testing::Test {
protected:
    // The two data requests get ids 1 and 2 and the task gets id 3, which are the ids that the
    // answers in messages carry.
    const char *script = "start G CONCAT=c1\ndata G\ndata G\ntask root list all\nshutdown\nexpect-exit 0\n";
    // Kept without the send prefix and the terminator, so that the raw output can be compared with
    // the same strings. The position in this list is also the order of sending, and AsReceived
    // picks its line by that position.
    std::vector<std::string> messages = {
        "<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"G\" ver=\"1\"/><attrGroup name=\"H\" ver=\"2\"/>"
        "</attrGroupList></cpciRegister>",
        "<dataResponse id=\"1\"><attrGroup name=\"G\"><in><al><a v=\"a\"/><a v=\"b&lt;c\"/><a v=\"\"/></al></in>"
        "<in><al><a v=\"x&#10;y\"/></al></in></attrGroup></dataResponse>",
        "<pureEvent subnode=\"n1\"><attrGroup name=\"H\"><in><al><a v=\"up\"/></al></in></attrGroup></pureEvent>",
        "<pureEvent><attrGroup name=\"G\"><error rc=\"3\"/></attrGroup></pureEvent>",
        "<dataResponse id=\"2\"><attrGroup name=\"G\"><error rc=\"-3\"/></attrGroup></dataResponse>",
        "<taskResponse id=\"3\" rc=\"0\"><output value=\"one\" inst=\"i1\"/><output value=\"two\"/></taskResponse>",
    };

    // The two events follow the first answer before the provider reads the second data request, so
    // the output order is fixed: registration, answer, two events, error answer, task answer. The
    // last recv takes the shutdown.
    SimResult run(const std::vector<std::string> &options) {
        auto send = [&](size_t i) { return "send:" + messages[i] + "\\n"; };
        return runSim(options, script,
                      fake({send(0), "recv", "recv", send(1), send(2), send(3), "recv", send(4), "recv", send(5),
                            "recv"}));
    }
};

// Entities are decoded first and the result is then escaped for JSON: b&lt;c appears as b<c, and
// the line feed from &#10; appears as \n. An empty value stays in its row as "", while an absent
// subnode or inst leaves its key out.
TEST_F(Shown, AsJsonLines) {
    SimResult r = run({"--json"});
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.out,
              "{\"event\":\"registered\",\"groups\":[{\"name\":\"G\",\"ver\":1},{\"name\":\"H\",\"ver\":2}]}\n"
              "{\"event\":\"data\",\"id\":\"1\",\"group\":\"G\",\"rows\":[[\"a\",\"b<c\",\"\"],[\"x\\ny\"]]}\n"
              "{\"event\":\"event\",\"group\":\"H\",\"subnode\":\"n1\",\"rows\":[[\"up\"]]}\n"
              "{\"event\":\"event_error\",\"group\":\"G\",\"rc\":3}\n"
              "{\"event\":\"error\",\"id\":\"2\",\"group\":\"G\",\"rc\":-3}\n"
              "{\"event\":\"task\",\"id\":\"3\",\"rc\":0,\"outputs\":[{\"value\":\"one\",\"inst\":\"i1\"},"
              "{\"value\":\"two\"}]}\n"
              "{\"event\":\"exit\",\"status\":0}\n"
              "{\"event\":\"summary\",\"result\":\"ok\",\"violations\":0,\"timeouts\":0,\"warnings\":0,"
              "\"exit_status\":0}\n");
}

// The first column is four wide because the line feed in x, line feed, y is shown as the two
// characters \n. The empty third value of row one still gets its bar, but no spaces trail behind
// it, and the one-value row has no bars at all. A single row is counted as "1 row", not "1 rows".
TEST_F(Shown, ForPeople) {
    SimResult r = run({});
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.out,
              "registered 2 groups\n"
              "  G ver 1\n"
              "  H ver 2\n"
              "data 1 G: 2 rows\n"
              "  a    | b<c |\n"
              "  x\\ny\n"
              "event H (subnode n1): 1 row\n"
              "  up\n"
              "event error G: rc 3\n"
              "error 2 G: rc -3\n"
              "task 3: rc 0, 2 output lines\n"
              "  one  [inst i1]\n"
              "  two\n"
              "provider exited with status 0\n"
              "result: ok\n");
}

// With --raw the messages come out undecoded, entities included, while the exit and result lines
// keep their usual form.
TEST_F(Shown, AsReceived) {
    SimResult r = run({"--raw"});
    EXPECT_EQ(r.status, 0) << r.describe();
    std::string expected;
    for (const std::string &m : messages) expected += m + "\n";
    EXPECT_EQ(r.out, expected + "provider exited with status 0\nresult: ok\n");

    // Together the two options keep the JSON objects and add the original message as a string in
    // "raw". The eight lines are the six messages, the exit and the summary, so index 3 is the
    // event error.
    r = run({"--json", "--raw"});
    std::vector<std::string> lines = r.lines();
    ASSERT_EQ(lines.size(), 8u) << r.out;
    EXPECT_EQ(lines[3], "{\"event\":\"event_error\",\"group\":\"G\",\"rc\":3,\"raw\":"
                        "\"<pureEvent><attrGroup name=\\\"G\\\"><error rc=\\\"3\\\"/></attrGroup></pureEvent>\"}");
}

TEST(AgentSim, FramesAcrossReads) {
    // The registration arrives in three writes, its terminator split between
    // two of them; two events then share one write.
    const std::string event = "<pureEvent><attrGroup name=\"G\"><in><al><a v=\"N\"/></al></in></attrGroup></pureEvent>";
    // Two copies of one event, told apart by their values: the first replacement turns the first N
    // into 1, so the second search lands on the N of the other copy. The search is for a capital
    // N, which occurs nowhere else in the text.
    std::string two = event + "\\n" + event + "\\n";
    two[two.find('N')] = '1';
    two[two.find('N')] = '2';
    SimResult r = runSim({"--json"}, "shutdown\n",
                         fake({"send:<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"G\" ver=\"1\"/>",
                               "sleep:50", "send:</attrGroupList></cpciRegister>", "sleep:50", "send:\\n" + two,
                               "recv"}));
    EXPECT_EQ(r.status, 0) << r.describe();
    // Three complete messages must come out, in order and without a violation, however the bytes
    // were divided among the writes.
    EXPECT_EQ(r.out,
              "{\"event\":\"registered\",\"groups\":[{\"name\":\"G\",\"ver\":1}]}\n"
              "{\"event\":\"event\",\"group\":\"G\",\"rows\":[[\"1\"]]}\n"
              "{\"event\":\"event\",\"group\":\"G\",\"rows\":[[\"2\"]]}\n"
              "{\"event\":\"exit\",\"status\":0}\n"
              "{\"event\":\"summary\",\"result\":\"ok\",\"violations\":0,\"timeouts\":0,\"warnings\":0,"
              "\"exit_status\":0}\n");
}

// JSON forbids leading zeros, so the version 01 has to stay a string or the line would not parse;
// -2 and 0 are valid numbers as they stand.
TEST(AgentSim, WritesOnlyPlainIntegersAsJsonNumbers) {
    SimResult r = runSim({"--json"}, "shutdown\n",
                         fake({"send:<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"G\" ver=\"01\"/>"
                               "<attrGroup name=\"H\" ver=\"-2\"/><attrGroup name=\"I\" ver=\"0\"/>"
                               "</attrGroupList></cpciRegister>\\n",
                               "recv"}));
    EXPECT_EQ(r.status, 0) << r.describe();
    // Stops the test here when nothing was printed, because indexing an empty vector below would
    // be undefined.
    ASSERT_FALSE(r.lines().empty());
    EXPECT_EQ(r.lines()[0], "{\"event\":\"registered\",\"groups\":[{\"name\":\"G\",\"ver\":\"01\"},"
                            "{\"name\":\"H\",\"ver\":-2},{\"name\":\"I\",\"ver\":0}]}");
}

TEST(AgentSim, CatchesEachFaultOfTheProvider) {
    // One broken provider per row. Where a request would otherwise stay open, several rows send
    // the right answer after the bad message, such as answer("1") after the malformed one, so that
    // no missing answer is reported on top of the fault under test.
    struct Case {
        const char *name;
        // The provider's side of the session. In "second answer", for example, the data request
        // gets id 1 and the provider sends answer("1") twice, so the second finds its request
        // already answered.
        std::vector<std::string> steps;
        // The agent's side. In "answer to request-started" the script only starts G, so the number
        // 1 is a requestStartedID and not the id of a data request; an answer that uses it counts
        // as never asked for.
        const char *script;
        // Part of the expected violation text as it stands in the JSON output, where a quote
        // inside a string is written with a backslash. That is why quoted ids and groups carry the
        // extra backslashes here.
        const char *violation;
    } cases[] = {
        {"event before registration",
         {"send:<pureEvent><attrGroup name=\"G\"><in><al><a v=\"x\"/></al></in></attrGroup></pureEvent>\\n", kReg,
          "recv"},
         "shutdown\n",
         "<pureEvent> before the registration"},
        {"second registration", {kReg, kReg, "recv"}, "shutdown\n", "second registration"},
        {"wrong protocol version", {"send:<cpciRegister ver=\"4\"><attrGroupList/></cpciRegister>\\n", "recv"},
         "shutdown\n", "registration announces protocol version \\\"4\\\", expected 5"},
        {"malformed answer",
         {kReg, "recv", "send:<dataResponse id=\"1\"><attrGroup name=\"G\"></dataResponse>\\n", answer("1"), "recv"},
         "data G\nshutdown\n", "malformed XML (mismatched tag"},
        {"line feed inside", {kReg, "recv", "send:<taskResponse id=\"1\"\\n rc=\"0\"/>\\n", "recv"},
         "task root ls\nshutdown\n", "line feed inside a message"},
        {"unknown message", {kReg, "send:<hello/>\\n", "recv"}, "shutdown\n", "unknown message <hello>"},
        {"XML declaration", {"send:<?xml version=\"1.0\"?>" + kReg.substr(5), "recv"}, "shutdown\n",
         "<cpciRegister>: XML declaration"},
        {"comment", {kReg, "recv", "send:<taskResponse id=\"1\" rc=\"0\"><!-- x --></taskResponse>\\n", "recv"},
         "task root ls\nshutdown\n", "<taskResponse>: comment"},
        {"processing instruction", {kReg, "send:<pureEvent><?x y?><attrGroup name=\"G\"><error rc=\"1\"/>"
                                          "</attrGroup></pureEvent>\\n", "recv"},
         "shutdown\n", "<pureEvent>: processing instruction"},
        {"attribute a provider never writes",
         {kReg, "recv", "send:<dataResponse id=\"1\" rc=\"0\"><attrGroup name=\"G\"></attrGroup></dataResponse>\\n",
          "recv"},
         "data G\nshutdown\n", "<dataResponse>: unexpected attribute rc in <dataResponse>"},
        {"group version outside the registration",
         {kReg, "send:<pureEvent><attrGroup name=\"G\" ver=\"1\"><in><al><a v=\"x\"/></al></in></attrGroup>"
                "</pureEvent>\\n", "recv"},
         "shutdown\n", "<pureEvent>: unexpected attribute ver in <attrGroup>"},
        {"single-quoted value", {kReg, "recv", "send:<taskResponse id='1' rc=\"0\"/>\\n", "recv"},
         "task root ls\nshutdown\n", "<taskResponse>: attribute value in single quotes"},
        {"answer without id",
         {kReg, "recv", "send:<dataResponse><attrGroup name=\"G\"></attrGroup></dataResponse>\\n", answer("1"),
          "recv"},
         "data G\nshutdown\n", "<dataResponse>: <dataResponse> without id"},
        {"rc not a number",
         {kReg, "recv", "send:<dataResponse id=\"1\"><attrGroup name=\"G\"><error rc=\"x\"/></attrGroup></dataResponse>\\n",
          "recv"},
         "data G\nshutdown\n", "rc \\\"x\\\" is not a decimal number"},
        {"id never asked", {kReg, "recv", answer("7"), answer("1"), "recv"}, "data G\nshutdown\n",
         "data response with id \\\"7\\\", which was never asked"},
        {"answer to request-started", {kReg, "recv", answer("1"), "recv"}, "start G\nsleep 200\nshutdown\n",
         "data response with id \\\"1\\\", which was never asked"},
        {"second answer", {kReg, "recv", answer("1"), answer("1"), "recv"}, "data G\nshutdown\n",
         "second answer to request \\\"1\\\""},
        {"answer for unregistered group", {kReg, "recv", answer("1", "X"), "recv"}, "data X\nshutdown\n",
         "data response to request \\\"1\\\" for unregistered group \\\"X\\\""},
        {"answer names another group", {kReg, "recv", answer("1", "H"), "recv"}, "data G\nshutdown\n",
         "data response to request \\\"1\\\" names group \\\"H\\\", asked for \\\"G\\\""},
        {"task answer to data request", {kReg, "recv", "send:<taskResponse id=\"1\" rc=\"0\"/>\\n", "recv"},
         "data G\nshutdown\n", "task response to data request \\\"1\\\""},
        {"data answer to task request", {kReg, "recv", answer("1"), "recv"}, "task root ls\nshutdown\n",
         "data response to task request \\\"1\\\""},
        {"event for unregistered group",
         {kReg, "send:<pureEvent><attrGroup name=\"Z\"><error rc=\"3\"/></attrGroup></pureEvent>\\n", "recv"},
         "shutdown\n", "event for unregistered group \\\"Z\\\""},
        {"half a message at the end", {kReg, "recv", "send:<dataResp"}, "shutdown\n",
         "connection closed in the middle of a message: <dataResp"},
        {"gone before answering", {kReg, "recv"}, "data G\n",
         "the connection closed before the answer to data request \\\"1\\\""},
        // Waiting for the exit first reads the close, however slow the run.
        {"gone before the script ended", {kReg, "close"}, "expect-exit 0\nshutdown\n",
         "line 2: cannot send the shutdown, the connection is closed"},
        {"gone before registering", {"send:", "close"}, "shutdown\n", "the connection closed before the registration"},
        {"exits without connecting", {"exit:3"}, "shutdown\n", "the provider exited without connecting"},
        {"wrong exit status", {kReg, "recv", "exit:2"}, "shutdown\nexpect-exit 0\n",
         "the provider exited with status 2, expected 0"},
    };
    // The name goes into any failure message, since the rows share the same assertions. The limit
    // of 5 seconds ends a run whose provider stops making progress.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimResult r = runSim({"--json", "--timeout", "5"}, c.script, fake(c.steps));
        expectOneViolation(r, c.violation);
    }
}

// Checks each wait of a session for its limit: connecting, registering, answering a data or task
// request, and exiting. In every row the provider has to be killed, and the run still has to end
// with its exit and summary lines.
TEST(AgentSim, TimesOutAndKillsTheProvider) {
    struct Case {
        std::vector<std::string> steps;
        // An empty script ends at once, so that row goes straight to the wait for the provider's
        // exit.
        const char *script;
        // Text that the time-out line must contain. The expect-exit row ends with the closing
        // quote of the JSON string, so that the longer message ending in "after the script ended"
        // cannot match it.
        const char *timeout;
        // The exit status of agent_sim: 3 when there was a time-out and no violation, 1 when there
        // was a violation as well.
        int status;
        // Long enough for a loaded, sanitized run to start, connect and register.
        const char *limit = "1";
    } cases[] = {
        {{"hang"}, "shutdown\n", "the provider did not connect within 0.3 s", 3, "0.3"},
        {{"recv"}, "shutdown\n", "no registration within 1 s", 3},
        {{kReg, "recv", "hang"}, "data G\nshutdown\n", "no answer to data request \\\"1\\\" within 1 s", 3},
        {{kReg, "recv", "hang"}, "task u x\n", "no answer to task request \\\"1\\\" within 1 s", 3},
        {{kReg, "hang"}, "", "the provider did not exit within 1 s after the script ended", 3},
        {{kReg, "hang"}, "expect-exit 0\nshutdown\n", "the provider did not exit within 1 s\"", 3},
        // A steady stream of events does not keep a wait from running out.
        {{kReg, "flood:<pureEvent><attrGroup name=\"G\"><error rc=\"1\"/></attrGroup></pureEvent>\\n"},
         "sleep 50\n", "the provider did not exit within 1 s after the script ended", 3},
        // A fault seen before the time-out decides the exit status.
        {{kReg, "recv", answer("9"), "hang"}, "data G\n", "no answer to data request \\\"1\\\" within 1 s", 1},
    };
    // Rows that leave out the limit use the default of 1 second. The first row can use 0.3 because
    // its provider is never meant to connect.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.timeout);
        SimResult r = runSim({"--json", "--timeout", c.limit}, c.script, fake(c.steps));
        EXPECT_EQ(r.status, c.status) << r.describe();
        std::vector<std::string> timeouts = r.linesWith("\"event\":\"timeout\"");
        // Exactly one: the wait that ran out is reported, and ending the provider afterwards must
        // not add a second time-out.
        ASSERT_EQ(timeouts.size(), 1u) << r.out;
        EXPECT_NE(timeouts[0].find(c.timeout), std::string::npos) << timeouts[0];
        std::vector<std::string> lines = r.lines();
        ASSERT_GE(lines.size(), 2u);
        // The status is 128 plus the signal number, so SIGKILL, number 9, gives 137. The exit line
        // comes right before the summary, which is last.
        EXPECT_EQ(lines[lines.size() - 2],
                  "{\"event\":\"exit\",\"status\":137,\"signal\":\"SIGKILL\",\"core_dumped\":false}");
        // The expected summary follows from the row's status. With 3 it says timeout and counts 0
        // violations; with 1 the earlier fault decides the result and is counted, but the time-out
        // is still counted beside it.
        EXPECT_EQ(lines.back(), std::string("{\"event\":\"summary\",\"result\":\"") +
                                    (c.status == 3 ? "timeout\",\"violations\":0" : "violation\",\"violations\":1") +
                                    ",\"timeouts\":1,\"warnings\":0,\"exit_status\":137}");
    }
}

// A provider may leave processes of its own behind. This one starts a child, whose process id is
// read from a file, and then hangs; after the time-out the child must be dead as well as the
// provider.
TEST(AgentSim, TimeOutEndsWhatTheProviderStarted) {
    testsupport::TempDir dir;
    std::string pidFile = dir.path("pid");
    SimResult r = runSim({"--json", "--timeout", "1"}, "data G\n", fake({"spawn:" + pidFile, kReg, "recv", "hang"}));
    EXPECT_EQ(r.status, 3) << r.describe();
    // atoi gives 0 for an empty or unreadable number. The assertion below must stop the test then,
    // because kill with process id 0 would signal the test's own process group.
    pid_t child = static_cast<pid_t>(atoi(simtest::readFile(pidFile).c_str()));
    ASSERT_GT(child, 0);
    // Gone, or a zombie waiting for whoever inherited it.  The kill is
    // sent before agent_sim exits, but on a loaded machine the child may
    // take a moment to act on it.
    std::string stat;
    bool alive = true;
    // The first look comes without a pause; after that there are 10 ms between looks, so the loop
    // gives up after about two seconds.
    for (int tries = 0; alive && tries < 200; ++tries) {
        if (tries > 0) usleep(10000);
        // Linux writes this file as the process id, the command name in parentheses, then the
        // state letter. A name may itself contain a parenthesis, hence the search from the end. In
        // "42 (fake) Z 1" the last one is at index 8, so the state is at index 10. Text without a
        // parenthesis means that the process is gone.
        stat = simtest::readFile("/proc/" + std::to_string(child) + "/stat");
        size_t close = stat.rfind(')');
        alive = close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    }
    // Keeps a surviving child from outliving a failed test. It comes before the expectation, which
    // then reports the last state seen.
    if (alive) kill(child, SIGKILL);
    EXPECT_FALSE(alive) << stat;
}

// Runs each ending twice, once for the JSON output and once for the text output, because one run
// shows only one form.
TEST(AgentSim, ReportsHowTheProviderEnded) {
    struct Case {
        std::vector<std::string> steps;
        const char *script;
        // The exit status of agent_sim itself, as opposed to the provider's below. An exit with 7
        // is no fault when the script expects nothing or expects 7, but a crash while a data
        // request is open gives 1.
        int simStatus;
        const char *exitLine;
        // The provider's status as the summary reports it: the exit code, or 128 plus the signal
        // number. SIGTERM, 15, gives 143 and SIGSEGV, 11, gives 139; expect-exit uses the same
        // numbers.
        int status;
        // In the last row this is the violation line, which names the signal too instead of giving
        // just the number 139.
        const char *textLine;  // the same end, for people
    } cases[] = {
        {{kReg, "recv", "exit:7"}, "shutdown\n", 0, "{\"event\":\"exit\",\"status\":7}", 7,
         "provider exited with status 7"},
        {{kReg, "recv", "exit:7"}, "shutdown\nexpect-exit 7\n", 0, "{\"event\":\"exit\",\"status\":7}", 7,
         "provider exited with status 7"},
        {{kReg, "recv-all", "signal:15"}, "close\nexpect-exit 143\n", 0,
         "{\"event\":\"exit\",\"status\":143,\"signal\":\"SIGTERM\",\"core_dumped\":false}", 143,
         "provider killed by SIGTERM"},
        // A crash is named by its signal, not only by a number.
        {{kReg, "recv", "signal:11"}, "data G\n", 1,
         "{\"event\":\"exit\",\"status\":139,\"signal\":\"SIGSEGV\",\"core_dumped\":false}", 139,
         "provider killed by SIGSEGV"},
        {{kReg, "recv", "signal:11"}, "shutdown\nexpect-exit 0\n", 1,
         "{\"event\":\"exit\",\"status\":139,\"signal\":\"SIGSEGV\",\"core_dumped\":false}", 139,
         "violation: the provider was killed by SIGSEGV, expected 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.textLine);
        SimResult r = runSim({"--json"}, c.script, fake(c.steps));
        EXPECT_EQ(r.status, c.simStatus) << r.describe();
        std::vector<std::string> lines = r.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(r.linesWith("\"event\":\"exit\"").size(), 1u) << r.out;
        EXPECT_EQ(r.linesWith(c.exitLine).size(), 1u) << r.out;
        // Compares from the key to the end of the line, so exit_status must also be the last field
        // of the summary. If the key were missing, substr would throw and the test would fail.
        EXPECT_EQ(lines.back().substr(lines.back().rfind("\"exit_status\":")),
                  "\"exit_status\":" + std::to_string(c.status) + "}");
        SimResult text = runSim({}, c.script, fake(c.steps));
        EXPECT_EQ(text.linesWith(c.textLine).size(), 1u) << text.describe();
    }
}

TEST(AgentSim, GivesTheProviderItsEnvironment) {
    // Later --env assignments of a name win; the provider's standard output
    // goes to our standard error; the script comes from standard input.
    SimResult r = runSim({"--env", "FOO=one", "--env", "FOO=two", "--env", "BAR=x y"}, "shutdown\n",
                         fake({"env:FOO=two", "env:BAR=x y", "stdout:hello from the provider", kReg, "recv"}), true);
    EXPECT_EQ(r.status, 0) << r.describe();
    // Standard output belongs to the messages of agent_sim. Provider text mixed in there would
    // break anything that reads the output line by line.
    EXPECT_EQ(r.out.find("hello"), std::string::npos);
    EXPECT_NE(r.err.find("hello from the provider\n"), std::string::npos) << r.err;

    // A port that was free a moment ago.
    std::string port;
    // The socket serves only to find a free port number. It is closed before the run, because
    // agent_sim has to bind that port itself; as it never listened or connected, no old connection
    // keeps the port busy.
    int s = boundLoopbackSocket(port);
    ASSERT_GE(s, 0);
    close(s);
    // The provider learns the port from CP_PORT, so that variable has to show the number given
    // with --port.
    r = runSim({"--port", port}, "shutdown\n", fake({"env:CP_PORT=" + port, kReg, "recv"}));
    EXPECT_EQ(r.status, 0) << r.describe();
}

// Errors found before a session can run give status 2, which keeps them apart from violations (1)
// and time-outs (3), and they leave standard output empty.
TEST(AgentSim, UsageErrors) {
    struct Case {
        std::vector<std::string> options;
        const char *script;
        // The command line of the provider. Most rows name the program true, which exists, so the
        // error must come from the option, script or file under test; the first row is empty to
        // leave the program out.
        std::vector<std::string> provider;
        const char *error;
        bool showsUsage = true;  // a bad script line or file shows only its error
    } cases[] = {
        {{}, "", {}, "no provider program given"},
        {{"--bogus"}, "", {"true"}, "unknown option --bogus"},
        {{"--port", "70000"}, "", {"true"}, "--port wants 0 to 65535"},
        {{"--timeout", "0"}, "", {"true"}, "--timeout wants seconds above 0"},
        {{"--timeout", "soon"}, "", {"true"}, "--timeout wants seconds above 0"},
        {{"--env", "NOEQUALS"}, "", {"true"}, "--env wants NAME=VALUE"},
        {{}, "shutdown\nfrobnicate\n", {"true"}, "line 2: unknown command \"frobnicate\"", false},
        {{"--columns", "/nonexistent/columns"}, "", {"true"}, "cannot read /nonexistent/columns", false},
        {{"--width", "5"}, "", {"true"}, "--width wants 20 or more columns"},
        {{}, "", {"/nonexistent/provider"}, "cannot start /nonexistent/provider", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        SimResult r = runSim(c.options, c.script, c.provider);
        EXPECT_EQ(r.status, 2) << r.describe();
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        // Compares two truth values, so it fails both when the usage text is missing and when it
        // appears where the error should stand alone.
        EXPECT_EQ(r.err.find("usage:") != std::string::npos, c.showsUsage) << r.err;
        EXPECT_EQ(r.out, "");
    }

    // A port that another socket listens on.
    std::string port;
    // Unlike the free-port test above, this one keeps the socket open and listening until the run
    // is over, so that the port is taken when agent_sim asks for it.
    int s = boundLoopbackSocket(port);
    ASSERT_GE(s, 0);
    ASSERT_EQ(listen(s, 1), 0);
    SimResult r = runSim({"--port", port}, "shutdown\n", {"true"});
    close(s);
    EXPECT_EQ(r.status, 2) << r.describe();
    EXPECT_NE(r.err.find("cannot listen on 127.0.0.1:" + port), std::string::npos) << r.err;
}

// Checks the conformance run from both sides: a provider with a known fault must fail the matching
// checks, and it must pass all the others. The row without a fault must pass everything.
TEST(AgentSimConformance, EachFaultFailsTheChecksItBreaks) {
    // Check names by a word of each; every other check must pass.
    struct Case {
        const char *faults;
        // Each word has to occur in the line of exactly one check, because the total at the end is
        // worked out from the number of words. "one-read" names two, so 12 - 2 = 10 checks must
        // pass.
        std::vector<std::string> failing;
    } cases[] = {
        {"", {}},
        {"ver4", {"registration"}},
        {"one-read", {"split at every byte", "slow agent"}},
        {"answer-any", {"unregistered group"}},
        {"spin-on-close", {"closes the connection"}},
        {"ignore-shutdown", {"shutting down"}},
        {"reescape-id", {"needs escaping"}},
        {"drop-after-stop", {"without data", "after its request-stopped"}},
        {"split-terminator", {"split at every byte"}},
    };
    // Each run waits out its faults' time limits: run them side by side.
    std::vector<SimResult> results(sizeof cases / sizeof cases[0]);
    // The results have their full size before the first thread starts, and each thread writes only
    // its own element, so no lock is needed. Growing the vector while threads run would break
    // that. The lambda copies i because the loop goes on changing it; everything else it refers to
    // outlives the threads.
    std::vector<std::thread> runs;
    for (size_t i = 0; i < results.size(); ++i)
        runs.emplace_back([&, i] {
            results[i] = runSim({"--conformance", "--task", "list", "--timeout", "2"}, "",
                                fake({std::string("serve:") + cases[i].faults}));
        });
    // All threads are joined before anything is asserted. An ASSERT returns from the test at once,
    // and destroying a thread that is still joinable would end the whole program.
    for (std::thread &t : runs) t.join();
    for (size_t k = 0; k < results.size(); ++k) {
        const Case &c = cases[k];
        const SimResult &r = results[k];
        SCOPED_TRACE(c.faults);
        EXPECT_EQ(r.status, c.failing.empty() ? 0 : 1) << r.describe();
        std::vector<std::string> lines = r.lines();
        // Twelve checks and the line with the total.
        ASSERT_EQ(lines.size(), 13u) << r.out;
        // Stops before the last line, which is the total and has no verdict of its own.
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            bool expectFail = false;
            for (const std::string &f : c.failing) expectFail = expectFail || lines[i].find(f) != std::string::npos;
            // Two comparisons, because a line can also begin with "skipped". Such a line would
            // satisfy this one when no failure is expected, but not the next; with --task given,
            // none may be skipped.
            EXPECT_EQ(lines[i].compare(0, 6, "FAILED") == 0, expectFail) << lines[i];
            EXPECT_EQ(lines[i].compare(0, 6, "passed") == 0, !expectFail) << lines[i];
        }
        EXPECT_EQ(lines.back(), "conformance: " + std::to_string(12 - c.failing.size()) + " of 12 checks passed");
    }
}

TEST(AgentSimConformance, FailuresCarryTheirEvidence) {
    // No --task here, so the total counts 11 checks that apply and one skipped; the spinning
    // provider fails one of them, which leaves 10.
    SimResult r = runSim({"--conformance", "--timeout", "1"}, "", fake({"serve:spin-on-close"}));
    std::vector<std::string> spin = r.linesWith("closes the connection");
    ASSERT_EQ(spin.size(), 1u) << r.out;
    // The text goes on with the processor time used, a figure that varies from run to run, so the
    // comparison ends before it.
    EXPECT_NE(spin[0].find("the provider did not exit within 1 s after the script ended; it used "),
              std::string::npos)
        << spin[0];
    // Without a task command the task check does not apply.
    EXPECT_EQ(r.linesWith("skipped a task request").size(), 1u) << r.out;
    EXPECT_EQ(r.lines().back(), "conformance: 10 of 11 checks passed, 1 skipped");

    r = runSim({"--conformance", "--timeout", "2"}, "", fake({"serve:reescape-id"}));
    std::vector<std::string> id = r.linesWith("needs escaping");
    ASSERT_EQ(id.size(), 1u) << r.out;
    // The id still holds &gt; and &apos; when it is looked up, so it equals none that was asked.
    // This output is plain text, not JSON, so the quotes around the id need no backslashes here.
    EXPECT_NE(id[0].find("data response with id \"a&gt;b&apos;c d\", which was never asked"), std::string::npos)
        << id[0];
}

// A provider that keeps looping after <shutdown/>, writing an error line
// each time round: its output is held in bounds, the verdicts stay whole,
// and the hint names the call and shows the processor time.
TEST(AgentSimProviderOutput, ALoopAfterShutdownIsBoundedAndNamed) {
    SimResult r = runSim({"--json", "--timeout", "1"}, "shutdown\n", fake({"serve:loop-on-shutdown"}));
    // A provider that will not stop is a time-out, not a violation.
    EXPECT_EQ(r.status, 3) << r.out;
    std::vector<std::string> hints = r.linesWith("\"event\":\"hint\"");
    ASSERT_EQ(hints.size(), 1u) << r.out;
    EXPECT_NE(hints[0].find("cp_WaitForRequest gives CP_SHUTDOWN"), std::string::npos) << hints[0];
    EXPECT_NE(hints[0].find("s of processor time"), std::string::npos) << hints[0];
    // One event stands for all the lines held back and quotes the first and the last of them. Both
    // are the same here because the loop keeps writing one message.
    std::vector<std::string> held = r.linesWith("\"event\":\"provider_output\"");
    ASSERT_EQ(held.size(), 1u) << r.out;
    EXPECT_NE(held[0].find("\"first\":\"socket receive error: 0\",\"last\":\"socket receive error: 0\""),
              std::string::npos)
        << held[0];
    // The first lines are shown, the rest only counted.
    size_t shown = static_cast<size_t>(std::count(r.err.begin(), r.err.end(), '\n'));
    EXPECT_EQ(shown, 200u) << r.err.substr(0, 200);
    std::vector<std::string> lines = r.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "{\"event\":\"exit\",\"status\":137,\"signal\":\"SIGKILL\",\"core_dumped\":false}");

    // --provider-lines 0 shows every line, --provider-log puts them in a file.
    testsupport::TempDir dir;
    // Half a second is enough here, since the loop writes without pause and nothing limits the
    // output.
    r = runSim({"--timeout", "0.5", "--provider-lines", "0"}, "shutdown\n", fake({"serve:loop-on-shutdown"}));
    // The bound only has to lie clearly above the default of 200 lines; how many lines the loop
    // manages depends on the machine.
    EXPECT_GT(std::count(r.err.begin(), r.err.end(), '\n'), 1000) << r.out;
    EXPECT_TRUE(r.linesWith("held back").empty()) << r.out;
    r = runSim({"--timeout", "0.5", "--provider-log", dir.path("log")}, "shutdown\n",
               fake({"stdout:hello", "serve:loop-on-shutdown"}));
    // With a log file, none of the provider's output reaches standard error.
    EXPECT_EQ(r.err, "");
    std::string log = simtest::readFile(dir.path("log"));
    // The 30 bytes are "hello" with its line feed, 6, and one error line with its line feed, 24.
    // How often that line repeats afterwards does not matter.
    EXPECT_EQ(log.compare(0, 30, "hello\nsocket receive error: 0\n"), 0) << log.substr(0, 100);

    r = runSim({"--conformance", "--timeout", "1"}, "", fake({"serve:loop-on-shutdown"}));
    lines = r.lines();
    // Twelve checks and the total; the skipped task check has a line as well.
    ASSERT_EQ(lines.size(), 13u) << r.out.substr(0, 2000);
    std::vector<std::string> down = r.linesWith("shutting down");
    ASSERT_EQ(down.size(), 1u) << r.out;
    EXPECT_NE(down[0].find("FAILED"), std::string::npos) << down[0];
    EXPECT_NE(down[0].find("hint: the provider's request loop did not end"), std::string::npos) << down[0];
    // An upper bound of 96000 bytes: 12 sessions of 200 lines, with 40 bytes allowed for a line
    // that takes 24. It fails if the limit on provider lines stops working in the conformance run.
    EXPECT_LT(r.err.size(), 12u * 200 * 40) << "provider output not held in bounds";
}

// The crash happens on a data request, so the check that makes one must fail and name the signal,
// while the registration check still passes.
TEST(AgentSimConformance, ACrashIsNamedInTheChecksItBreaks) {
    SimResult r = runSim({"--conformance", "--timeout", "2"}, "", fake({"serve:crash-on-data"}));
    EXPECT_EQ(r.status, 1) << r.out;
    std::vector<std::string> each = r.linesWith("for each registered group");
    ASSERT_EQ(each.size(), 1u) << r.out;
    EXPECT_NE(each[0].find("FAILED"), std::string::npos) << each[0];
    EXPECT_NE(each[0].find("the provider crashed: killed by SIGSEGV"), std::string::npos) << each[0];
    // The checks without a data request pass.
    EXPECT_EQ(r.linesWith("passed  registration").size(), 1u) << r.out;
}

// Without a registration the other checks have no group to ask for. They are gathered into one
// failed line instead of each waiting for its own time limit.
TEST(AgentSimConformance, AMissingRegistrationNamesTheCallAndListsWhatDidNotRun) {
    SimResult r = runSim({"--conformance", "--timeout", "1"}, "", fake({"serve:unregistered"}));
    EXPECT_EQ(r.status, 1) << r.out;
    std::vector<std::string> lines = r.lines();
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // The length given to compare is that of the expected text, here 20 characters and 45 for the
    // next line, so it has to change along with the wording.
    EXPECT_EQ(lines[0].compare(0, 20, "FAILED  registration"), 0) << lines[0];
    EXPECT_NE(lines[0].find("no registration within 1 s"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("cp_RegistrationComplete"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].compare(0, 45, "FAILED  not run, for no group was registered:"), 0) << lines[1];
    // The names of the checks that did not run are joined with semicolons. The first one and a
    // later one are looked for, to show that the list holds more than its beginning.
    EXPECT_NE(lines[1].find("a data request for each registered group is answered once; "), std::string::npos);
    EXPECT_NE(lines[1].find("a slow agent"), std::string::npos) << lines[1];
    // Checks that did not run count as failed, not as skipped, so the total stays at 12 even
    // though no --task was given.
    EXPECT_EQ(lines[2], "conformance: 0 of 12 checks passed");
}

// Each common mistake gets one line naming the likely cause and the call.
TEST(AgentSim, HintsNameTheCall) {
    // In the "start-id" row the start gets requestStartedID 1 and the data request has the id 5.
    // The provider answers with 1, so the violation says that this id was never asked, and the
    // hint explains the mix-up.
    struct Case {
        const char *faults;
        const char *script;
        // Text looked for anywhere in the output. For the first row it is the text of a time-out,
        // not of a violation.
        const char *violation;
        const char *hint;
    } cases[] = {
        {"unregistered", "shutdown\n", "no registration within 1 s", "cp_RegistrationComplete"},
        {"start-id", "start G\ndata G id=5\nsleep 100\n", "data response with id \\\"1\\\", which was never asked",
         "not its requestStartedID"},
        {"answer-twice", "data G\nsleep 200\nshutdown\n", "second answer to request \\\"1\\\"",
         "cp_SendData or cp_SendError is called once for each request id"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        SimResult r = runSim({"--json", "--timeout", "1"}, c.script, fake({std::string("serve:") + c.faults}));
        EXPECT_NE(r.out.find(c.violation), std::string::npos) << r.out;
        std::vector<std::string> hints = r.linesWith("\"event\":\"hint\"");
        // One hint for a run: a second one would mean that the same mistake set off two
        // explanations.
        ASSERT_EQ(hints.size(), 1u) << r.out;
        EXPECT_NE(hints[0].find(c.hint), std::string::npos) << hints[0];
    }
}

// --record writes what was played and what came back; the script replays
// the session, and its expect lines catch a provider that answers otherwise.
TEST(AgentSim, RecordedSessionsReplay) {
    // Goes full circle: record a session, replay it against the same kind of provider, then replay
    // it against one that answers differently.
    testsupport::TempDir dir;
    std::string recorded = dir.path("session");
    SimResult r = runSim({"--record", recorded}, "data G\ntask - x\ndata Nowhere\nstart H A=b\nsleep 150\nshutdown\n",
                         fake({"serve:"}));
    ASSERT_EQ(r.status, 0) << r.describe();
    // An expect line follows each request that was answered, with the id it got: 1 for the data
    // request and 2 for the task. The request for Nowhere got no answer, so nothing is expected of
    // it, and the sleep is kept as played.
    EXPECT_EQ(simtest::readFile(recorded),
              "# A session recorded by agent_sim --record; replay it with --script.\n"
              "data G\nexpect 1 rows 0\ntask - x\nexpect 2 rc 0\ndata Nowhere\nstart H A=b\nsleep 150\nshutdown\n");
    std::string script = simtest::readFile(recorded);
    r = runSim({}, script, fake({"serve:"}));
    EXPECT_EQ(r.status, 0) << r.describe();
    r = runSim({}, script, fake({"serve:big-answer"}));
    EXPECT_EQ(r.status, 1) << r.describe();
    EXPECT_EQ(r.linesWith("violation: line 3: request \"1\" was answered with 1 row, expected 0").size(), 1u)
        << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
}

// The conformance check records each check's session, a part each.
TEST(AgentSimConformance, RecordsEachChecksSession) {
    testsupport::TempDir dir;
    std::string recorded = dir.path("checks");
    SimResult r = runSim({"--conformance", "--record", recorded}, "", fake({"serve:"}));
    ASSERT_EQ(r.status, 0) << r.describe();
    std::string text = simtest::readFile(recorded);
    // The line feed in front ties the match to the start of a line. The part is cut out from here
    // up to the next such heading.
    size_t each = text.find("\n# check: a data request for each registered group is answered once\n");
    ASSERT_NE(each, std::string::npos) << text.substr(0, 2000);
    // Starts one character further on, or it would find the same heading again. If there were no
    // later heading, the length below would be huge and substr would take the rest of the text.
    size_t next = text.find("\n# check: ", each + 1);
    EXPECT_EQ(text.substr(each, next - each),
              "\n# check: a data request for each registered group is answered once\n"
              "data G\nexpect 1 rows 0\ndata H\nexpect 2 rows 0\nshutdown\n");
    // Each part has to work as a script by itself, with ids that start again from 1.
    r = runSim({}, text.substr(each, next - each), fake({"serve:"}));
    EXPECT_EQ(r.status, 0) << r.describe();
    // This counts every # in the file, so it holds as long as no recorded request contains one. No
    // --task is given, which is why 11 checks run and not 12.
    EXPECT_EQ(std::count(text.begin(), text.end(), '#'), 12) << "a header and one comment for each of the 11 checks run";
}

// A table with one value too long for the width, and names for its columns.
class NamedColumns : public ::testing::Test {
protected:
    // Must be declared before columns, whose initializer uses it: members are initialized in the
    // order of their declaration.
    testsupport::TempDir dir;
    std::string columns = dir.path("columns");
    // Names the columns of G only. H is left out on purpose, so that the tests also see a table
    // without names.
    void SetUp() override { simtest::writeFile(columns, "# group, then its column names\nG name long_value last\n"); }

    // Takes the options by value because it appends to them. Both groups are asked for, and the
    // answer for G has one value too long for the narrow widths.
    SimResult run(std::vector<std::string> options) {
        options.insert(options.end(), {"--columns", columns});
        return runSim(options, "data G\ndata H\nshutdown\n",
                      fake({kReg, "recv",
                            "send:<dataResponse id=\"1\"><attrGroup name=\"G\"><in><al><a v=\"short\"/>"
                            "<a v=\"a-very-long-value-that-will-not-fit\"/><a v=\"z\"/></al></in><in><al>"
                            "<a v=\"s2\"/><a v=\"mid\"/><a v=\"zz\"/></al></in></attrGroup></dataResponse>\\n",
                            "recv",
                            "send:<dataResponse id=\"2\"><attrGroup name=\"H\"><in><al><a v=\"no names\"/></al>"
                            "</in></attrGroup></dataResponse>\\n",
                            "recv"}));
    }
};

TEST_F(NamedColumns, HeaderAndValuesCutToTheWidth) {
    // The width of 30 is used up exactly: 2 for the indent, 5 for "short", 4 for "last" and 6 for
    // two separators leave 13 for the middle column. The long value keeps 12 characters and a ~
    // marks the cut.
    SimResult r = run({"--width", "30"});
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_NE(r.out.find("data 1 G: 2 rows\n"
                         "  name  | long_value    | last\n"
                         "  ------+---------------+-----\n"
                         "  short | a-very-long-~ | z\n"
                         "  s2    | mid           | zz\n"
                         "data 2 H: 1 row\n"
                         "  no names\n"),
              std::string::npos)
        << r.out;
    // Too narrow for readable columns: one value to a line.
    r = run({"--width", "24"});
    EXPECT_NE(r.out.find("data 1 G: 2 rows\n"
                         "  row 1\n"
                         "    name        short\n"
                         "    long_value  a-very-~\n"
                         "    last        z\n"
                         "  row 2\n"
                         "    name        s2\n"
                         "    long_value  mid\n"
                         "    last        zz\n"
                         "data 2 H: 1 row\n"),
              std::string::npos)
        << r.out;
    // --wide wins over --width: the value is printed whole although the line becomes longer than
    // 30.
    r = run({"--width", "30", "--wide"});
    EXPECT_NE(r.out.find("  short | a-very-long-value-that-will-not-fit | z\n"), std::string::npos) << r.out;
}

TEST_F(NamedColumns, JsonCarriesTheNames) {
    SimResult r = run({"--json"});
    EXPECT_EQ(r.status, 0) << r.describe();
    std::vector<std::string> data = r.linesWith("\"event\":\"data\"");
    ASSERT_EQ(data.size(), 2u) << r.out;
    // A find result of 0 means that the line starts with this text, so the names must come before
    // the rows. The long value is not cut, as widths apply to the tables for people.
    EXPECT_EQ(data[0].find("{\"event\":\"data\",\"id\":\"1\",\"group\":\"G\",\"columns\":[\"name\",\"long_value\","
                           "\"last\"],\"rows\":[[\"short\",\"a-very-long-value-that-will-not-fit\""),
              0u)
        << data[0];
    // Without names for H the key is left out altogether; there is no empty list.
    EXPECT_EQ(data[1].find("\"columns\""), std::string::npos) << data[1];
}

TEST(AgentSim, ControlBytesAndBytesAbove127AreShownWithAWarning) {
    // The protocol passes them unescaped; strict XML would refuse the message.
    SimResult r = runSim({"--json"}, "data G\nshutdown\n",
                         fake({kReg, "recv",
                               "send:<dataResponse id=\"1\"><attrGroup name=\"G\"><in><al><a v=\"/srv/caf\xe9\"/>"
                               "<a v=\"bell\x07\"/></al></in></attrGroup></dataResponse>\\n",
                               "recv"}));
    EXPECT_EQ(r.status, 0) << r.describe();
    // The answer has one byte above 127 and one control byte. Both must reach the output as values
    // and must not make the message malformed.
    std::vector<std::string> data = r.linesWith("\"event\":\"data\"");
    ASSERT_EQ(data.size(), 1u) << r.out;
    // JSON stays UTF-8: the byte that is not a character is escaped, the
    // object says so.
    EXPECT_NE(data[0].find("\"rows\":[[\"/srv/caf\\u00e9\",\"bell\\u0007\"]],\"undecodable\":true}"),
              std::string::npos)
        << data[0];
    std::vector<std::string> warnings = r.linesWith("\"event\":\"warning\"");
    // One warning for the message, though two of its bytes call for one.
    ASSERT_EQ(warnings.size(), 1u) << r.out;
    EXPECT_NE(warnings[0].find("a strictly XML-conformant agent would reject the message"), std::string::npos);
    // A warning is counted but leaves the result at ok and the exit status at 0.
    EXPECT_NE(r.lines().back().find("\"result\":\"ok\",\"violations\":0,\"timeouts\":0,\"warnings\":1"),
              std::string::npos)
        << r.out;

    // Still malformed when it is malformed for other reasons too.
    r = runSim({"--json", "--timeout", "2"}, "data G\nshutdown\n",
               fake({kReg, "recv", "send:<dataResponse id=\"1\"><attrGroup name=\"\xe9\"></dataResponse>\\n",
                     answer("1"), "recv"}));
    EXPECT_EQ(r.status, 1) << r.describe();
    EXPECT_EQ(r.linesWith("malformed XML (mismatched tag").size(), 1u) << r.out;
}
