// Faults end to end, one row each: the real gm_neb_client on the stand-in
// installation, with the fake agent at the other end of the connection.  A
// row drives the session (and the fault), then the provider's exit status,
// a line of its trace and every answer the agent received are compared with
// the row's expectations.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tools/agent_sim/provider_message.h"
#include "tools/agent_sim/requests.h"
#include "tests/support/fake_agent.h"
#include "tests/support/temp_dir.h"

namespace {

const char kFam[] = "5a0000011c2d4e5f8a9b0c1d2e3f4a5b";
const int kSkipStatus = 77;  // the launch could not set up the fault

std::string startEpoch() {
    return agentsim::startRequest("1", "Epoch", {{"FAMUUID", kFam}});
}
std::string startPackets() {
    return agentsim::startRequest("2", "Packet_References", {{"CONCAT", "rep_london_01:rep_boston_02"}});
}
std::string data(const std::string &id, const std::string &group) {
    return agentsim::dataRequest(id, group, "");
}

// What the provider's process gets besides the session's variables: a
// cache directory that is a small full tmpfs, or a FIFO in the session's
// folder as the stand-in's cache content (GM_STANDIN_CACHE_FILE).
struct Launch {
    bool fullCacheDir = false;
    std::string fifo;
};

// What the child needs to mount a full tmpfs, formed before the fork: the
// child of a threaded process should not allocate.
struct TmpfsPlan {
    std::string dir, filler, uidMap, gidMap;
};

bool putText(const char *file, const std::string &text) {
    int fd = open(file, O_WRONLY);
    bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) close(fd);
    return ok;
}

// Mounts a 16 KiB tmpfs on the cache directory in a mount namespace of the
// child's own (in a user namespace too when we are not allowed one alone)
// and fills it; false when this machine does not let us.
bool mountFullTmpfs(const TmpfsPlan &plan) {
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        putText("/proc/self/setgroups", "deny");
        if (!putText("/proc/self/uid_map", plan.uidMap) || !putText("/proc/self/gid_map", plan.gidMap))
            return false;
    }
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (mount("tmpfs", plan.dir.c_str(), "tmpfs", 0, "size=16k") != 0) return false;
    int fd = open(plan.filler.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return false;
    static char block[4096];
    while (write(fd, block, sizeof block) > 0) {
    }
    bool full = errno == ENOSPC;
    while (write(fd, block, 1) > 0) {
    }
    close(fd);
    return full;
}

// One run of the provider against the fake agent.
class Session {
public:
    explicit Session(std::vector<std::string> extraEnv, Launch launch = Launch()) {
        std::string install = "'" GM_MAKE_INSTALL "' '" + home_ + "' li6263 >/dev/null";
        if (system(install.c_str()) != 0) ADD_FAILURE() << "cannot lay out " << home_;
        std::vector<std::string> env = {
            "CP_PORT=" + std::to_string(agent_.port()), "VANTOHOME=" + home_,
            "GM_CACHE_DIR=" + cache_, "AGENT_TRACE=error,pw_client::*=all",
            "AGENT_TRACE_FILE=" + trace_, "PATH=/usr/bin:/bin"};
        for (const char *keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char *v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        if (!launch.fifo.empty()) {
            fifo_ = temp_.path(launch.fifo);
            if (mkfifo(fifo_.c_str(), 0600) != 0) ADD_FAILURE() << "cannot make " << fifo_;
            env.push_back("GM_STANDIN_CACHE_FILE=" + fifo_);
        }
        TmpfsPlan plan = {cache_, cache_ + "/filler", "0 " + std::to_string(getuid()) + " 1",
                          "0 " + std::to_string(getgid()) + " 1"};
        std::vector<char *> envp, argv = {const_cast<char *>(GM_NEB_CLIENT_PATH), nullptr};
        for (std::string &e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (launch.fullCacheDir && !mountFullTmpfs(plan)) _exit(kSkipStatus);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        registered_ = agent_.waitForConnection(20000) && !agent_.nextMessage(20000).empty();
    }
    ~Session() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool registered() const { return registered_; }
    pid_t pid() const { return pid_; }
    void send(const std::string &message) { EXPECT_TRUE(agent_.send(message)) << message; }
    void closeConnection() { agent_.closeConnection(); }
    testsupport::FakeAgent &agent() { return agent_; }

    // The next answer, read back as "ID data ROWS" or "ID error RC"; "" when
    // none came in time.
    std::string answer(int timeoutMs = 20000) {
        std::string text;
        if (!agent_.nextMessage(&text, timeoutMs)) return "";
        agentsim::ProviderMessage m;
        std::string error;
        text.pop_back();  // the line feed
        if (!agentsim::parseProviderMessage(text, m, error)) return "unreadable: " + error;
        std::string a = m.id + (m.kind == agentsim::MessageKind::DataError ? " error " + m.rc
                                                                           : " data " + std::to_string(m.rows.size()));
        answers_.push_back(a);
        return a;
    }
    const std::vector<std::string> &answers() const { return answers_; }

    // The exit status (128 + N for signal N); -1 when it did not end in time.
    int waitExit(int timeoutMs = 20000) {
        if (status_ >= 0) return status_;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int st = 0;
        while (waitpid(pid_, &st, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
    }
    std::string trace() const {
        std::string all;
        if (FILE *f = fopen(trace_.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
            fclose(f);
        }
        return all;
    }
    // The lowest descriptor number the provider has free: as its limit, no
    // new descriptor can be had.
    int lowestFreeDescriptor() const {
        std::vector<bool> used;
        if (DIR *d = opendir(("/proc/" + std::to_string(pid_) + "/fd").c_str())) {
            while (dirent *e = readdir(d)) {
                if (e->d_name[0] == '.') continue;
                size_t fd = static_cast<size_t>(atoi(e->d_name));
                if (fd >= used.size()) used.resize(fd + 1);
                used[fd] = true;
            }
            closedir(d);
        }
        size_t n = 0;
        while (n < used.size() && used[n]) ++n;
        return static_cast<int>(n);
    }
    const std::string &fifo() const { return fifo_; }

private:
    testsupport::TempDir temp_{"fault_matrix"};
    std::string home_ = temp_.path("inst");
    std::string cache_ = home_ + "/cache";
    std::string trace_ = temp_.path("trace.log");
    std::string fifo_;
    testsupport::FakeAgent agent_;
    pid_t pid_ = -1;
    int status_ = -1;
    bool registered_ = false;
    std::vector<std::string> answers_;
};

// Sets the provider's soft descriptor limit; the hard limit stays.
bool limitDescriptors(pid_t pid, rlim_t soft) {
    struct rlimit now;
    if (prlimit(pid, RLIMIT_NOFILE, nullptr, &now) != 0) return false;
    struct rlimit next = {soft, now.rlim_max};
    return prlimit(pid, RLIMIT_NOFILE, &next, nullptr) == 0;
}

struct FaultRow {
    std::string name;
    std::vector<std::string> env;  // for the provider and the stand-ins
    Launch launch;
    std::function<void(Session &)> drive;
    int exitStatus;
    std::string traceLine;              // a text the provider's trace holds
    std::vector<std::string> answers;   // every answer the agent received
};

// The steps of one whole session, as the agent sees them; a close row stops
// after step k and closes the connection.
struct Step {
    std::string after;  // what the agent has just done
    std::function<void(Session &)> run;
};

std::vector<Step> sessionSteps() {
    return {
        {"Registration", [](Session &) {}},
        {"EpochStart", [](Session &s) { s.send(startEpoch()); }},
        {"EpochRequest", [](Session &s) { s.send(data("1", "Epoch")); }},
        {"EpochAnswer", [](Session &s) { s.answer(); }},
        {"PacketsStart", [](Session &s) { s.send(startPackets()); }},
        {"PacketsRequest", [](Session &s) { s.send(data("2", "Packet_References")); }},
        {"PacketsAnswer", [](Session &s) { s.answer(); }},
        {"Stop", [](Session &s) { s.send(agentsim::stopRequest("2", "Packet_References", false)); }},
    };
}

std::vector<FaultRow> faultRows() {
    std::vector<FaultRow> rows;
    // The agent closes at every message boundary: the provider sees the
    // connection end in its wait and ends normally.
    std::vector<Step> steps = sessionSteps();
    for (size_t k = 0; k < steps.size(); ++k) {
        std::vector<std::string> answers;
        for (size_t j = 0; j <= k; ++j) {
            if (steps[j].after == "EpochAnswer") answers.push_back("1 data 3");
            if (steps[j].after == "PacketsAnswer") answers.push_back("2 data 3");
        }
        rows.push_back({"CloseAfter" + steps[k].after, {}, {},
                        [steps, k](Session &s) {
                            for (size_t j = 0; j <= k; ++j) steps[j].run(s);
                            s.closeConnection();
                        },
                        0, "socket receive error", answers});
    }
    // The agent closes having read only the start of a large data response
    // (the rest unread in its socket).
    rows.push_back({"CloseInsideADataResponse", {"GM_STANDIN_ROWS=100"}, {},
                    [](Session &s) {
                        size_t before = s.agent().received().size();
                        s.agent().stopReadingAt(before + 2000);
                        s.send(data("1", "Epoch_All"));
                        EXPECT_TRUE(s.agent().waitForBytes(before + 2000));
                        s.closeConnection();
                        std::string got = s.agent().received().substr(before);
                        EXPECT_EQ(2000u, got.size());
                        EXPECT_EQ(0u, got.compare(0, 13, "<dataResponse"));
                    },
                    0, "socket receive error", {}});
    // Stopped while requests arrive: once continued, each is answered once,
    // in order.
    rows.push_back({"StoppedWhileRequestsArrive", {}, {},
                    [](Session &s) {
                        ASSERT_EQ(0, kill(s.pid(), SIGSTOP));
                        s.send(startEpoch());
                        for (const char *id : {"1", "2", "3"}) s.send(data(id, "Epoch"));
                        s.send(data("4", "Epoch_All"));
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        ASSERT_EQ(0, kill(s.pid(), SIGCONT));
                        for (int i = 0; i < 4; ++i) s.answer();
                        EXPECT_EQ("", s.answer(300)) << "an answer came twice";
                        s.send(agentsim::shutdownRequest());
                    },
                    0, "Received CP_SHUTDOWN", {"1 data 3", "2 data 3", "3 data 3", "4 data 3"}});
    // A full cache directory: the CONCAT cannot be written before the
    // command, and the Epoch command cannot write its cache (and fails).
    Launch full;
    full.fullCacheDir = true;
    rows.push_back({"CacheDirectoryFull", {}, full,
                    [](Session &s) {
                        s.send(startPackets());
                        s.send(data("1", "Packet_References"));
                        s.answer();
                        s.send(startEpoch());
                        s.send(data("2", "Epoch"));
                        s.answer();
                        s.send(agentsim::shutdownRequest());
                    },
                    0, "Could not write cache", {"1 error 4", "2 error 3"}});
    // Out of descriptors: the wrapper's shell (which inherits the limit)
    // cannot read its script, and the CONCAT's cache file cannot be opened;
    // with the limit back the next request is served.
    rows.push_back({"OutOfDescriptors", {}, {},
                    [](Session &s) {
                        struct rlimit before;
                        ASSERT_EQ(0, prlimit(s.pid(), RLIMIT_NOFILE, nullptr, &before));
                        s.send(startEpoch());
                        s.send(data("1", "Epoch"));
                        s.answer();
                        ASSERT_TRUE(limitDescriptors(s.pid(), static_cast<rlim_t>(s.lowestFreeDescriptor())));
                        s.send(data("2", "Epoch"));
                        s.answer();
                        s.send(startPackets());
                        s.send(data("3", "Packet_References"));
                        s.answer();
                        ASSERT_TRUE(limitDescriptors(s.pid(), before.rlim_cur));
                        s.send(data("4", "Packet_References"));
                        s.answer();
                        s.send(agentsim::shutdownRequest());
                    },
                    0, "Could not write cache", {"1 data 3", "2 error 3", "3 error 4", "4 data 3"}});
    // The wrapper hangs (its command reads a FIFO nobody writes yet) while
    // the agent sends more requests and its shutdown: nothing is answered
    // until it ends, then all in order, and then the provider ends.
    Launch hanging;
    hanging.fifo = "cache.fifo";
    rows.push_back({"WrapperHangsWhileTheAgentSends",
                    {"GM_STANDIN_ONLY=get_epoch", "GM_STANDIN_CACHE=file"}, hanging,
                    [](Session &s) {
                        s.send(startEpoch());
                        s.send(data("1", "Epoch_All"));
                        s.send(data("2", "Epoch"));
                        s.send(data("3", "Packet_References"));
                        s.send(agentsim::shutdownRequest());
                        EXPECT_EQ("", s.answer(300)) << "answered while the wrapper hangs";
                        EXPECT_EQ(-1, s.waitExit(0));
                        int fd = open(s.fifo().c_str(), O_WRONLY);
                        ASSERT_GE(fd, 0);
                        const char row[] = "r1;h;1;0;up;mast;0;f;r;fam;/p;Y\n";
                        EXPECT_EQ(static_cast<ssize_t>(sizeof row - 1), write(fd, row, sizeof row - 1));
                        close(fd);
                        for (int i = 0; i < 3; ++i) s.answer();
                    },
                    0, "Received CP_SHUTDOWN", {"1 data 1", "2 data 3", "3 data 3"}});
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer cannot run under a memory limit
    // A request far larger than the provider's memory limit: the cause is
    // traced and the provider ends with a failure status, never with 0.
    rows.push_back({"RequestTooLargeToHold", {}, {},
                    [](Session &s) {
                        const rlim_t limit = 64 << 20;
                        struct rlimit now;
                        ASSERT_EQ(0, prlimit(s.pid(), RLIMIT_AS, nullptr, &now));
                        struct rlimit next = {limit, now.rlim_max};
                        ASSERT_EQ(0, prlimit(s.pid(), RLIMIT_AS, &next, nullptr));
                        // Not all of it is read: the send may fail.
                        s.agent().send("<dataRequest id=\"" + std::string(100 << 20, 'x') + "\"/>\n");
                    },
                    246, "A message could not be held in memory", {}});
#endif
    return rows;
}

void PrintTo(const FaultRow &row, std::ostream *os) { *os << row.name; }

class FaultMatrix : public ::testing::TestWithParam<FaultRow> {};

TEST_P(FaultMatrix, ExitTraceAndAnswers) {
    const FaultRow &row = GetParam();
    Session s(row.env, row.launch);
    if (!s.registered() && s.waitExit(0) == kSkipStatus)
        GTEST_SKIP() << "a full tmpfs cannot be mounted here (no mount namespace for this user)";
    ASSERT_TRUE(s.registered()) << "no registration";
    row.drive(s);
    EXPECT_EQ(row.exitStatus, s.waitExit()) << s.trace();
    EXPECT_NE(std::string::npos, s.trace().find(row.traceLine)) << row.traceLine << " not in\n" << s.trace();
    EXPECT_EQ(row.answers, s.answers());
    EXPECT_EQ("", s.answer(0)) << "an answer nobody read";
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::ValuesIn(faultRows()),
                         [](const ::testing::TestParamInfo<FaultRow> &info) { return info.param.name; });

}  // namespace
