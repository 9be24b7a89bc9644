// agent_sim --tap between the project's fake agent and a provider: the agent
// must receive byte for byte what it receives without the tap, the provider
// what the agent sent, while the tap shows and checks every message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_agent.h"
#include "tests/support/sim_runner.h"
#include "tests/support/temp_dir.h"
#include "tools/agent_sim/requests.h"

extern char **environ;

namespace {

const int kWaitMs = 30000;

// One request of the agent, and whether the provider answers it (no
// request: a message the provider sends of its own accord).
struct Exchange {
    std::string request;
    bool answered;
};

struct Outcome {
    std::string received;  // by the agent, every byte
    int status = -1;       // the exit status of what was started
};

pid_t spawnWithPort(const std::vector<std::string> &argv, int port, const std::vector<std::string> &env) {
    std::vector<std::string> envText = {"CP_PORT=" + std::to_string(port)};
    for (char **e = environ; *e != nullptr; ++e)
        if (strncmp(*e, "CP_PORT=", 8) != 0) envText.push_back(*e);
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char *> args, envp;
    std::vector<std::string> argText = argv;
    for (std::string &a : argText) args.push_back(&a[0]);
    args.push_back(nullptr);
    for (std::string &e : envText) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status of pid (128+N for a signal N); killed, and a failure,
// when it has not ended within the wait.
int exitOf(pid_t pid) {
    int st = 0;
    for (int waited = 0; waitpid(pid, &st, WNOHANG) == 0; waited += 10) {
        if (waited >= kWaitMs) {
            ADD_FAILURE() << "still running after " << kWaitMs << " ms";
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            break;
        }
        usleep(10000);
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// The agent's side of a whole session: the registration, each request
// (written `piece` bytes at a time, 0: at once) and its answer, shutdown,
// then the provider's close.
Outcome session(const std::vector<std::string> &command, const std::vector<Exchange> &exchanges, size_t piece = 0,
            const std::vector<std::string> &env = {}) {
    testsupport::FakeAgent agent;
    Outcome run;
    pid_t pid = spawnWithPort(command, agent.port(), env);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return run;
    std::string message;
    EXPECT_TRUE(agent.waitForConnection(kWaitMs));
    EXPECT_TRUE(agent.nextMessage(&message, kWaitMs)) << "no registration";
    for (const Exchange &e : exchanges) {
        if (!e.request.empty()) {
            EXPECT_TRUE(piece == 0 ? agent.send(e.request) : agent.sendInPiecesOf(e.request, piece));
        }
        if (e.answered) {
            EXPECT_TRUE(agent.nextMessage(&message, kWaitMs)) << e.request;
        }
    }
    EXPECT_TRUE(agent.send(agentsim::shutdownRequest()));
    EXPECT_TRUE(agent.waitForPeerClose(kWaitMs));
    run.status = exitOf(pid);
    run.received = agent.received();
    return run;
}

class Tap : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string log = dir.path("tap.log");

    std::vector<std::string> tapped(std::vector<std::string> provider, std::vector<std::string> options = {}) {
        std::vector<std::string> c = {AGENT_SIM_PATH, "--tap", "--log", log};
        c.insert(c.end(), options.begin(), options.end());
        c.push_back("--");
        c.insert(c.end(), provider.begin(), provider.end());
        return c;
    }
    std::string logText() const { return simtest::readFile(log); }

    // The same session without and with the tap: the same bytes, the same end.
    void expectTransparent(const std::vector<std::string> &provider, const std::vector<Exchange> &exchanges,
                           size_t piece = 0, const std::vector<std::string> &env = {}) {
        Outcome direct = session(provider, exchanges, piece, env);
        Outcome through = session(tapped(provider), exchanges, piece, env);
        EXPECT_EQ(through.status, direct.status) << logText();
        EXPECT_EQ(through.received.size(), direct.received.size());
        EXPECT_TRUE(through.received == direct.received) << "first 400 bytes through the tap:\n"
                                                         << through.received.substr(0, 400);
    }
};

const std::vector<Exchange> kExampleSession = {
    {"", true},  // the example's event after its registration
    {agentsim::startRequest("1", "Volumes", {{"NAME", "root"}}), false},
    {agentsim::dataRequest("d1", "Volumes", "1"), true},
    {agentsim::stopRequest("1", "Volumes", false), false},
    {agentsim::dataRequest("d2", "Services", ""), true},
    {agentsim::taskRequest("t1", true, "admin", "list"), true},
};

}  // namespace

TEST_F(Tap, PassesAWholeSessionUnchangedAndShowsEachMessage) {
    expectTransparent({EXAMPLE_PROVIDER_PATH}, kExampleSession);
    std::string text = logText();
    for (const char *part : {" provider > agent cpciRegister\n", "registered 2 groups\n",
                             " agent > provider startRequestInfo group Volumes\n",
                             " agent > provider dataRequest id d1 group Volumes\n",
                             " provider > agent dataResponse id d1 group Volumes\n", "data d1 Volumes: 3 rows\n",
                             " agent > provider taskRequest id t1\n", " provider > agent taskResponse id t1\n",
                             " agent > provider shutdown\n", "provider exited with status 0\n", "result: ok\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

// One byte at a time from the agent, and from the provider.
TEST_F(Tap, PassesAOneByteAtATimeWriterUnchanged) {
    expectTransparent({EXAMPLE_PROVIDER_PATH}, kExampleSession, 1);
    EXPECT_NE(logText().find("result: ok\n"), std::string::npos) << logText();
    expectTransparent({FAKE_PROVIDER_PATH, "serve:one-byte-writes"},
                      {{agentsim::dataRequest("1", "G", ""), true}, {agentsim::taskRequest("2", false, "", "x"), true}},
                      1);
    EXPECT_NE(logText().find(" provider > agent taskResponse id 2\n"), std::string::npos) << logText();
}

TEST_F(Tap, PassesATenMegabyteAnswerUnchanged) {
    expectTransparent({FAKE_PROVIDER_PATH, "serve:big-answer"}, {{agentsim::dataRequest("big", "G", ""), true}});
    EXPECT_NE(logText().find(" provider > agent dataResponse id big group G\n"), std::string::npos);
}

TEST_F(Tap, PassesTheReplicaProvidersSessionUnchanged) {
    std::string home = dir.path("inst");
    ASSERT_EQ(system(("'" GM_MAKE_INSTALL "' '" + home + "' li6263 >/dev/null").c_str()), 0);
    const std::string fam = "5a0000011c2d4e5f8a9b0c1d2e3f4a5b";
    expectTransparent({GM_NEB_CLIENT_PATH},
                      {{agentsim::startRequest("1", "Epoch", {{"FAMUUID", fam}}), false},
                       {agentsim::dataRequest("1", "Epoch", "1"), true},
                       {agentsim::dataRequest("2", "Nowhere", ""), false},
                       {agentsim::dataRequest("3", "Epoch_All", ""), true}},
                      0, {"VANTOHOME=" + home, "GM_CACHE_DIR=" + home + "/cache"});
    EXPECT_NE(logText().find("result: ok\n"), std::string::npos) << logText();
}

// A message nested past any sense passes unchanged; the tap's reading of it
// ends in a violation, not in a crash.
TEST_F(Tap, PassesADeepMessageUnchangedAndReportsIt) {
    expectTransparent({FAKE_PROVIDER_PATH,
                       "send:<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"G\" ver=\"1\"/>"
                       "</attrGroupList></cpciRegister>\\n",
                       "send:<pureEvent><attrGroup name=\"G\">", "repeat:25000:<in>", "repeat:25000:</in>",
                       "send:</attrGroup></pureEvent>\\n", "recv"},
                      {{"", true}});
    EXPECT_NE(logText().find("violation: elements nested deeper than 64 levels at byte 279"), std::string::npos)
        << logText().substr(0, 2000);
}

// The checks run on what passes; a fault is reported and passed on as it is.
TEST_F(Tap, ReportsViolationsWithoutTouchingTheTraffic) {
    std::vector<Exchange> twice = {{agentsim::dataRequest("7", "G", ""), true}};
    expectTransparent({FAKE_PROVIDER_PATH, "serve:answer-twice"}, twice);
    std::string text = logText();
    EXPECT_NE(text.find("violation: second answer to request \"7\""), std::string::npos) << text;
    EXPECT_NE(text.find("hint: one answer per request"), std::string::npos) << text;
    EXPECT_NE(text.find("result: 1 violation, 0 time-outs"), std::string::npos) << text;
}

TEST_F(Tap, EndsAsTheProviderEndsAndPassesEachClose) {
    // The provider's exit status, and its crash, are the tap's.
    for (const auto &c : std::vector<std::pair<std::string, int>>{{"exit:7", 7}, {"signal:11", 139}}) {
        testsupport::FakeAgent agent;
        pid_t pid = spawnWithPort(tapped({FAKE_PROVIDER_PATH, "send:<cpciRegister ver=\"5\"><attrGroupList>"
                                                              "<attrGroup name=\"G\" ver=\"1\"/></attrGroupList>"
                                                              "</cpciRegister>\\n",
                                          "recv", c.first}),
                                  agent.port(), {});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(agent.waitForConnection(kWaitMs));
        EXPECT_NE(agent.nextMessage(kWaitMs), "");
        agent.send(agentsim::dataRequest("1", "G", ""));
        EXPECT_TRUE(agent.waitForPeerClose(kWaitMs)) << "the provider's end reaches the agent";
        EXPECT_EQ(exitOf(pid), c.second) << logText();
    }
    EXPECT_NE(logText().find("provider killed by SIGSEGV"), std::string::npos) << logText();

    // The agent's close reaches the provider, which ends.
    testsupport::FakeAgent agent;
    pid_t pid = spawnWithPort(tapped({FAKE_PROVIDER_PATH, "serve:"}, {"--json"}), agent.port(), {});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(agent.waitForConnection(kWaitMs));
    EXPECT_NE(agent.nextMessage(kWaitMs), "");
    agent.closeConnection();
    EXPECT_EQ(exitOf(pid), 0) << logText();
    EXPECT_NE(logText().find("{\"event\":\"traffic\",\"from\":\"provider\",\"time\":"), std::string::npos);
}

const char kRegistration[] =
    "<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"G\" ver=\"1\"/></attrGroupList></cpciRegister>\n";

// Each direction waits for its own reader only.  Here the provider writes a
// 16 MiB answer without reading while the agent writes more than the
// sockets hold: the answer still reaches the agent whole, and the agent's
// bytes the provider once it reads.
TEST_F(Tap, PassesAnAnswerWhileTheProviderReadsNothing) {
    const size_t kKib = 16 << 10;
    const std::string head = "<dataResponse id=\"big\"><attrGroup name=\"G\"><in><al><a v=\"";
    const std::string tail = "\"/></al></in></attrGroup></dataResponse>\n";
    testsupport::FakeAgent agent;
    pid_t pid = spawnWithPort(tapped({FAKE_PROVIDER_PATH, std::string("send:") + kRegistration, "recv",
                                      "send:" + head, "repeat:" + std::to_string(kKib) + ":" + std::string(1024, 'x'),
                                      "send:" + tail, "recv-all"}),
                              agent.port(), {});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(agent.waitForConnection(kWaitMs));
    ASSERT_EQ(agent.nextMessage(kWaitMs), kRegistration);
    bool sent = false;
    std::thread writer([&] {
        sent = agent.send(agentsim::dataRequest("big", "G", "") +
                   agentsim::taskRequest("t", false, "", std::string(kKib * 1024, 'y')));
    });
    std::string expected = kRegistration + head + std::string(kKib * 1024, 'x') + tail;
    bool whole = agent.waitForBytes(expected.size(), kWaitMs);
    EXPECT_TRUE(whole) << agent.received().size() << " of " << expected.size() << " bytes";
    if (!whole) kill(pid, SIGKILL);  // so that the writer ends
    writer.join();
    EXPECT_TRUE(sent || !whole) << "the agent's bytes reach the provider once it reads";
    agent.closeConnection();
    EXPECT_EQ(exitOf(pid), whole ? 0 : 128 + SIGKILL) << logText().substr(0, 300);
    EXPECT_TRUE(agent.received() == expected);
}

// An agent that stops reading stalls what goes to it, and only that: while
// the provider's child writes more than the sockets and the tap hold, a
// request still reaches the provider.
TEST_F(Tap, PassesRequestsWhileTheAgentReadsNothing) {
    std::string requests = dir.path("requests");
    std::string event = "<pureEvent><attrGroup name=\"G\"><in><al><a v=\"" + std::string(60000, 'x') +
                        "\"/></al></in></attrGroup></pureEvent>\\n";
    testsupport::FakeAgent agent;
    agent.stopReadingAt(strlen(kRegistration));
    pid_t pid = spawnWithPort(tapped({FAKE_PROVIDER_PATH, "log:" + requests, std::string("send:") + kRegistration,
                                      "fork:60000:" + event, "recv", "recv-all"}),
                              agent.port(), {});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(agent.waitForConnection(kWaitMs));
    EXPECT_TRUE(agent.waitForBytes(strlen(kRegistration), kWaitMs));
    // Time for the child (64 KiB per 10 ms) to fill all that lies between it
    // and the agent; a shorter pause weakens the case, never fails it.
    usleep(2000 * 1000);
    std::string request = agentsim::dataRequest("1", "G", "");
    EXPECT_TRUE(agent.send(request));
    std::string seen;
    for (int waited = 0; waited < kWaitMs && seen.find(request) == std::string::npos; waited += 50) {
        usleep(50 * 1000);
        seen = simtest::readFile(requests);
    }
    EXPECT_EQ(seen, request);
    agent.closeConnection();
    EXPECT_EQ(exitOf(pid), 0) << logText().substr(0, 300);
}

// What the tap saw, recorded, replays against the provider on its own.
TEST_F(Tap, RecordsASessionThatReplays) {
    std::string recorded = dir.path("recorded");
    Outcome run = session(tapped({EXAMPLE_PROVIDER_PATH}, {"--record", recorded}), kExampleSession);
    EXPECT_EQ(run.status, 0);
    std::string script = simtest::readFile(recorded);
    EXPECT_NE(script.find("start Volumes NAME=root\ndata Volumes id=d1\nexpect d1 rows 3\nstop Volumes\n"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("raw <taskRequest id=\"t1\">"), std::string::npos) << script;
    EXPECT_NE(script.find("expect t1 rc 0\n"), std::string::npos) << script;
    simtest::SimResult replay = simtest::runSim({}, script, {EXAMPLE_PROVIDER_PATH});
    EXPECT_EQ(replay.status, 0) << replay.out << replay.err;
}

TEST_F(Tap, NeedsTheAgentsPort) {
    unsetenv("CP_PORT");
    simtest::SimResult r = simtest::runSim({"--tap"}, "", {"true"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--tap needs the agent's port in CP_PORT"), std::string::npos) << r.err;
}
