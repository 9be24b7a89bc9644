// agent_sim at a terminal: each typed request goes out at once and its answer
// shows before the next line is typed.  Played through a pseudo-terminal.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "tests/support/sim_runner.h"
#include "tests/support/temp_dir.h"

namespace {

class Terminal {
public:
    explicit Terminal(std::vector<std::string> args) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            std::vector<char *> argv;
            for (std::string &a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0; }

    void type(const std::string &line) {
        std::string text = line + "\n";
        ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Reads until part shows after what was already matched; false after
    // the seconds given.
    bool await(const std::string &part, int seconds = 10) {
        time_t until = time(nullptr) + seconds;
        while (true) {
            size_t at = seen_.find(part, matched_);
            if (at != std::string::npos) {
                matched_ = at + part.size();
                return true;
            }
            if (time(nullptr) > until) return false;
            pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return false;
            seen_.append(buf, static_cast<size_t>(n));
        }
    }

    int exitStatus() {
        int st = 0;
        waitpid(pid_, &st, 0);
        reaped_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    const std::string &seen() const { return seen_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string seen_;
    size_t matched_ = 0;
};

}  // namespace

TEST(AgentSimInteractive, AnswersEachTypedRequestAtOnce) {
    Terminal t({AGENT_SIM_PATH, "--", FAKE_PROVIDER_PATH, "serve:"});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.await("registered 2 groups")) << t.seen();
    ASSERT_TRUE(t.await("connected; type requests")) << t.seen();
    // The answer comes while the input stays open.
    t.type("data G");
    ASSERT_TRUE(t.await("data 1 G: 0 rows")) << t.seen();
    t.type("task - list");
    ASSERT_TRUE(t.await("task 2: rc 0, 1 output line")) << t.seen();
    t.type("help");
    ASSERT_TRUE(t.await("expect-exit STATUS")) << t.seen();
    // A bad line shows its error and the session goes on.
    t.type("frobnicate");
    ASSERT_TRUE(t.await("error: unknown command \"frobnicate\"")) << t.seen();
    t.type("data H");
    ASSERT_TRUE(t.await("data 3 H: 0 rows")) << t.seen();
    t.type("shutdown");
    ASSERT_TRUE(t.await("provider exited with status 0")) << t.seen();
    ASSERT_TRUE(t.await("result: ok")) << t.seen();
    EXPECT_EQ(t.exitStatus(), 0) << t.seen();
}

TEST(AgentSimInteractive, EndOfInputClosesTheConnection) {
    Terminal t({AGENT_SIM_PATH, "--", FAKE_PROVIDER_PATH, "serve:"});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.await("registered 2 groups")) << t.seen();
    t.type("\x04");  // the terminal's end of input
    ASSERT_TRUE(t.await("provider exited with status 0")) << t.seen();
    EXPECT_EQ(t.exitStatus(), 0) << t.seen();
}

TEST(AgentSimInteractive, ATimeOutIsReportedAndTheSessionGoesOn) {
    // The first request is never answered; the line typed after it is still
    // played, its answer shown, and the provider lives on to the shutdown.
    Terminal t({AGENT_SIM_PATH, "--timeout", "1", "--", FAKE_PROVIDER_PATH,
                "send:<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"G\" ver=\"1\"/>"
                "<attrGroup name=\"H\" ver=\"1\"/></attrGroupList></cpciRegister>\\n",
                "recv", "recv", "send:<dataResponse id=\"2\"><attrGroup name=\"H\"></attrGroup></dataResponse>\\n",
                "recv"});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.await("connected; type requests")) << t.seen();
    t.type("data G");
    t.type("data H");
    ASSERT_TRUE(t.await("timeout: no answer to data request \"1\" within 1 s")) << t.seen();
    ASSERT_TRUE(t.await("data 2 H: 0 rows")) << t.seen();
    t.type("shutdown");
    ASSERT_TRUE(t.await("provider exited with status 0")) << t.seen();
    ASSERT_TRUE(t.await("result: 0 violations, 1 time-out")) << t.seen();
    EXPECT_EQ(t.exitStatus(), 3) << t.seen();
}

// A typed request for a group that was not registered shows what the
// provider made of it: nothing, or an answer it should not have sent.
TEST(AgentSimInteractive, ShowsWhatAnUnregisteredGroupGot) {
    Terminal quiet({AGENT_SIM_PATH, "--", FAKE_PROVIDER_PATH, "serve:"});
    ASSERT_TRUE(quiet.started());
    ASSERT_TRUE(quiet.await("connected; type requests")) << quiet.seen();
    quiet.type("data Nowhere");
    ASSERT_TRUE(quiet.await("no answer within 300 ms to request \"1\": \"Nowhere\" is not a registered group"))
        << quiet.seen();
    quiet.type("quit");
    EXPECT_EQ(quiet.exitStatus(), 0) << quiet.seen();

    Terminal answering({AGENT_SIM_PATH, "--", FAKE_PROVIDER_PATH, "serve:answer-any"});
    ASSERT_TRUE(answering.started());
    ASSERT_TRUE(answering.await("connected; type requests")) << answering.seen();
    answering.type("data Nowhere");
    ASSERT_TRUE(answering.await("data 1 Nowhere: 0 rows")) << answering.seen();
    ASSERT_TRUE(answering.await("violation: data response to request \"1\" for unregistered group \"Nowhere\""))
        << answering.seen();
    answering.type("quit");
    EXPECT_EQ(answering.exitStatus(), 1) << answering.seen();
}

// What is typed can be kept as a script (the record works in every mode).
TEST(AgentSimInteractive, RecordsWhatIsTyped) {
    testsupport::TempDir dir;
    std::string path = dir.path("typed");
    Terminal t({AGENT_SIM_PATH, "--record", path, "--", FAKE_PROVIDER_PATH, "serve:"});
    ASSERT_TRUE(t.await("connected; type requests")) << t.seen();
    t.type("data G");
    ASSERT_TRUE(t.await("data 1 G: 0 rows")) << t.seen();
    usleep(200000);  // a pause, recorded as one
    t.type("shutdown");
    ASSERT_TRUE(t.await("result: ok")) << t.seen();
    EXPECT_EQ(t.exitStatus(), 0);
    std::string text = simtest::readFile(path);
    EXPECT_EQ(text.find("data G\nexpect 1 rows 0\nsleep "), text.find('\n') + 1) << text;
    EXPECT_NE(text.find("\nshutdown\n"), std::string::npos) << text;
}
