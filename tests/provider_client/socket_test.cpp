// ClientSocket against the fake agent: connecting with back-off, whole
// writes, and the framing of received messages.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/framework/framework_control.h"
#include "provider_client/client_socket.h"
#include "tests/support/failing_alloc.h"
#include "tests/support/fake_agent.h"
#include "tests/support/sleep_recorder.h"
#include "tests/support/trace_capture.h"

extern char **environ;

namespace {

using testsupport::FakeAgent;

// A connected socket and its agent.
class Connected : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(socket.open());
        ASSERT_TRUE(agent.waitForConnection());
    }

    // Runs send on another thread while this one receives count messages
    // (or until a receive fails).  A receive that still waits two seconds
    // after the last byte went out is ended by closing the connection, so a
    // framing fault fails the test instead of hanging it.
    std::vector<std::string> receiveWhileSending(const std::function<void()> &send,
                                                 size_t count) {
        std::atomic<bool> finished{false};
        std::thread sender([&] {
            send();
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!finished && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!finished) agent.closeConnection();
        });
        std::vector<std::string> got;
        ZUN::String message;
        while (got.size() < count && socket.receive(message)) got.push_back(message.c_str());
        finished = true;
        sender.join();
        return got;
    }

    // The library's end of the connection: the descriptor whose peer is
    // the agent's port.
    int clientDescriptor() const {
        for (int fd = 0; fd < 1024; ++fd) {
            struct sockaddr_in peer = {};
            socklen_t length = sizeof peer;
            if (getpeername(fd, reinterpret_cast<struct sockaddr *>(&peer), &length) == 0 &&
                peer.sin_family == AF_INET && ntohs(peer.sin_port) == agent.port())
                return fd;
        }
        return -1;
    }

    // True once a receive has taken every byte that reached the library's
    // end (the loopback delivers during the agent's send), so that bytes
    // sent after this land in a read of their own.
    static bool waitUntilReceived(int fd) {
        for (int i = 0; i < 5000; ++i) {
            int queued = -1;
            if (ioctl(fd, FIONREAD, &queued) != 0) return false;
            if (queued == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    FakeAgent agent;
    ClientSocket socket{agent.port(), "127.0.0.1"};
};

// No-op handler, installed without SA_RESTART so that blocking calls see
// EINTR.
void onSignal(int) {}

struct InterruptingSignals {
    InterruptingSignals() {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, &previous);
    }
    ~InterruptingSignals() { sigaction(SIGUSR1, &previous, nullptr); }
    struct sigaction previous;
};

TEST(ClientSocketOpen, NobodyListeningGivesFourAttemptsWithGrowingSleeps) {
    FakeAgent agent(false);  // bound, refusing connections
    testsupport::SleepRecorder sleeps;
    testsupport::TraceCapture trace;
    ClientSocket socket(agent.port(), "127.0.0.1");
    EXPECT_FALSE(socket.open());
    EXPECT_EQ(std::vector<int>({2, 4, 8, 16}), sleeps.sleeps());

    // (The framework drops a message's one final line feed.)
    std::string retrying = "Unable to connect to TCP socket for port " +
                           std::to_string(agent.port()) + ", errno=" +
                           std::to_string(ECONNREFUSED) + " - retrying....";
    std::vector<std::string> expected(4, retrying);
    expected.push_back("Unable to connect to TCP socket, errno=" + std::to_string(ECONNREFUSED) +
                       " - retry count exceeded.");
    std::vector<std::string> failures;
    for (const std::string &m : trace.messages("ClientSocket::open"))
        if (m.rfind("Unable", 0) == 0) failures.push_back(m);
    EXPECT_EQ(expected, failures);
    EXPECT_EQ(0, agent.connectionCount());
    // Nothing is open afterwards: a write fails.
    EXPECT_FALSE(socket.write(ZUN::String("<x/>\n")));
}

// Starts the agent listening during the second back-off sleep; the sleep
// itself still goes to the recorder.
FakeAgent *agentToStart = nullptr;
FW_SleepHook recorderHook = nullptr;
std::atomic<int> sleepsSeen{0};
void startAgentOnSecondSleep(int seconds) {
    recorderHook(seconds);
    if (++sleepsSeen == 2) agentToStart->startListening();
}

TEST(ClientSocketOpen, ConnectsOnTheThirdAttempt) {
    FakeAgent agent(false);
    testsupport::SleepRecorder sleeps;
    testsupport::TraceCapture trace;
    agentToStart = &agent;
    sleepsSeen = 0;
    recorderHook = FW_SetSleepHook(startAgentOnSecondSleep);
    ClientSocket socket(agent.port(), "127.0.0.1");
    bool opened = socket.open();
    FW_SetSleepHook(recorderHook);

    EXPECT_TRUE(opened);
    EXPECT_EQ(std::vector<int>({2, 4}), sleeps.sleeps());
    EXPECT_TRUE(agent.waitForConnection());
    EXPECT_TRUE(trace.contains("Connect successful for socket"));
    EXPECT_TRUE(trace.contains("addr 127.0.0.1 port " + std::to_string(agent.port())));
    EXPECT_FALSE(trace.contains("retry count exceeded"));
    ASSERT_TRUE(socket.write(ZUN::String("<hello/>\n")));
    EXPECT_EQ("<hello/>\n", agent.nextMessage());
}

TEST(ClientSocketOpen, OnlyTheLowSixteenBitsOfThePortCount) {
    FakeAgent agent;
    ClientSocket socket(agent.port() + 0x10000, "127.0.0.1");
    EXPECT_TRUE(socket.open());
    EXPECT_TRUE(agent.waitForConnection());
}

TEST_F(Connected, ChildProcessesDoNotInheritTheConnection) {
    // A long-running child must not hold the agent's connection open.
    pid_t child;
    const char *argv[] = {"sleep", "20", nullptr};
    ASSERT_EQ(0, posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char **>(argv),
                              environ));
    socket.closeSocket();
    bool closed = agent.waitForPeerClose(3000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(closed);
}

TEST_F(Connected, WritesTheWholeMessage) {
    testsupport::TraceCapture trace;
    ASSERT_TRUE(socket.write(ZUN::String("<cpciRegister ver=\"5\"/>\n")));
    EXPECT_EQ("<cpciRegister ver=\"5\"/>\n", agent.nextMessage());
    EXPECT_TRUE(trace.contains("send on socket"));

    // Far more than one send takes: the rest follows the short sends.
    std::string big = "<big v=\"" + std::string(8 << 20, 'x') + "\"/>\n";
    ASSERT_TRUE(socket.write(ZUN::String(big.c_str())));
    ASSERT_TRUE(agent.waitForBytes(24 + big.size(), 20000));
    EXPECT_EQ(big, agent.nextMessage());
}

TEST_F(Connected, WriteInterruptedBySignalsStillDeliversEverything) {
    InterruptingSignals handler;
    std::string big = "<big v=\"" + std::string(16 << 20, 'y') + "\"/>\n";
    ZUN::String message(big.c_str());
    std::atomic<bool> writing{true};
    pthread_t writer = pthread_self();
    std::thread interrupter([&] {
        while (writing) {
            pthread_kill(writer, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    bool ok = socket.write(message);
    writing = false;
    interrupter.join();
    EXPECT_TRUE(ok);
    ASSERT_TRUE(agent.waitForBytes(big.size(), 20000));
    EXPECT_TRUE(agent.received() == big);
}

TEST_F(Connected, WritersOnSeveralThreadsNeverInterleave) {
    const int kThreads = 4, kEach = 20;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            std::string body(200000, static_cast<char>('a' + t));
            for (int i = 0; i < kEach; ++i) {
                std::string m = "<m t=\"" + std::to_string(t) + "\" v=\"" + body + "\"/>\n";
                if (!socket.write(ZUN::String(m.c_str()))) ++failures;
            }
        });
    }
    for (std::thread &w : writers) w.join();
    EXPECT_EQ(0, failures.load());
    int counts[kThreads] = {};
    for (int i = 0; i < kThreads * kEach; ++i) {
        std::string m;
        ASSERT_TRUE(agent.nextMessage(&m, 20000));
        ASSERT_EQ(200000u + 16u, m.size());
        int t = m[6] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads);
        // One thread's bytes only, from start to end.
        EXPECT_EQ(std::string(200000, static_cast<char>('a' + t)), m.substr(12, 200000))
            << "message of thread " << t << " mixed with another";
        ++counts[t];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(kEach, counts[t]);
}

TEST_F(Connected, WriteToAnAgentThatWentAwayFailsWithoutSignal) {
    // Default SIGPIPE action: without MSG_NOSIGNAL the process would end.
    struct sigaction dflt = {}, previous;
    dflt.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dflt, &previous);
    agent.closeConnection();
    testsupport::TraceCapture trace;
    bool failed = false;
    for (int i = 0; i < 200 && !failed; ++i) {
        failed = !socket.write(ZUN::String("<pureEvent/>\n"));
        if (!failed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(trace.contains("socket write error:"));
}

const char *const kStream[] = {
    "<dataRequest id=\"17\" requestStartedID=\"4\"><attrGroup name=\"Epoch\"/></dataRequest>",
    "<shutdown/>",
    // A line feed not after ">" does not end a message.
    "<requestInfo name=\"a\" value=\"x\ny\"/>",
    "<a>",
    "<b>x>y</b>",
};

std::string joinedStream() {
    std::string s;
    for (const char *m : kStream) s += std::string(m) + "\n";
    return s;
}

std::vector<std::string> streamMessages() {
    return std::vector<std::string>(std::begin(kStream), std::end(kStream));
}

TEST_F(Connected, StreamCutAtEveryBytePositionGivesTheSameMessages) {
    const std::string stream = joinedStream();
    const int fd = clientDescriptor();
    ASSERT_GE(fd, 0);
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // The second piece goes out once the first has been received, so
        // that the two always reach the library in separate reads.
        bool split = false;
        std::vector<std::string> got = receiveWhileSending(
            [&] {
                agent.send(stream.substr(0, cut));
                split = waitUntilReceived(fd);
                agent.send(stream.substr(cut));
            },
            streamMessages().size());
        ASSERT_TRUE(split);
        ASSERT_EQ(streamMessages(), got);
    }
}

TEST_F(Connected, StreamInOneBytePieces) {
    const std::string stream = joinedStream();
    std::vector<std::string> got = receiveWhileSending(
        [&] { agent.sendInPiecesOf(stream, 1, 1); }, streamMessages().size());
    EXPECT_EQ(streamMessages(), got);
}

TEST_F(Connected, TwoMessagesInOneChunkComeOutInOrder) {
    testsupport::TraceCapture trace;
    // Closed right after: if the second receive went to the socket it would
    // find the end of the stream instead of the message.
    ASSERT_TRUE(agent.send("<first/>\n<second/>\n"));
    agent.closeConnection();
    ZUN::String message;
    ASSERT_TRUE(socket.receive(message));
    EXPECT_STREQ("<first/>", message.c_str());
    ASSERT_TRUE(socket.receive(message));
    EXPECT_STREQ("<second/>", message.c_str());
    EXPECT_TRUE(trace.contains(
        "Left over data contains a complete message, not reading any further this time"));
    EXPECT_FALSE(socket.receive(message));
}

TEST(ClientSocketLeftover, NulBytesKeepEveryLaterMessage) {
    using namespace std::string_literals;
    // One chunk each, then the end of the stream: a leftover cut at a NUL
    // would make the next receive read on and find the end instead.  NULs
    // inside a message are kept; those before its first character (an agent
    // writing C strings) are not.
    const struct {
        std::string stream;
        std::vector<std::string> messages;  // every byte, NULs included
    } cases[] = {
        {"<a/>\n<b\0c/>\n<d/>\n"s, {"<a/>", "<b\0c/>"s, "<d/>"}},
        {"<a/>\n\0<b/>\n<c/>\n"s, {"<a/>", "<b/>", "<c/>"}},
        {"\0<a/>\n\0<b/>\n\0<c/>\n\0"s, {"<a/>", "<b/>", "<c/>"}},
        {"<a/>\n\0\0\0<b\0/>\n"s, {"<a/>", "<b\0/>"s}},
    };
    for (const auto &c : cases) {
        FakeAgent agent;
        ClientSocket socket(agent.port(), "127.0.0.1");
        ASSERT_TRUE(socket.open());
        ASSERT_TRUE(agent.waitForConnection());
        ASSERT_TRUE(agent.send(c.stream));
        agent.closeConnection();
        ZUN::String message;
        for (const std::string &expected : c.messages) {
            ASSERT_TRUE(socket.receive(message)) << "before " << expected.c_str();
            EXPECT_EQ(expected, std::string(message.c_str(), static_cast<size_t>(message.size())));
        }
        EXPECT_FALSE(socket.receive(message));
    }
}

TEST_F(Connected, MessageEndingAtTheChunkEndLeavesNoLeftover) {
    testsupport::TraceCapture trace;
    ASSERT_TRUE(agent.send("<only/>\n"));
    ZUN::String message;
    ASSERT_TRUE(socket.receive(message));
    EXPECT_STREQ("<only/>", message.c_str());
    ASSERT_TRUE(agent.send("<next/>\n"));
    ASSERT_TRUE(socket.receive(message));
    EXPECT_STREQ("<next/>", message.c_str());
    EXPECT_FALSE(trace.contains("Have left over data"));
    EXPECT_FALSE(trace.contains("Have leftover data"));
}

TEST_F(Connected, StartOfTheNextMessageWaitsInTheLeftover) {
    testsupport::TraceCapture trace;
    ASSERT_TRUE(agent.send("<one/>\n<tw"));
    ZUN::String message;
    ASSERT_TRUE(socket.receive(message));
    EXPECT_STREQ("<one/>", message.c_str());
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        agent.send("o/>\n");
    });
    ASSERT_TRUE(socket.receive(message));
    sender.join();
    EXPECT_STREQ("<two/>", message.c_str());
    EXPECT_TRUE(trace.contains("Have left over data, but it is not complete."));
}

TEST_F(Connected, VeryLongMessage) {
    // Many chunks, with ">" and line feeds inside that end nothing.
    std::string body;
    while (body.size() < (3u << 20)) body += "<in><al><a v=\"x>y\n\"/></al></in>";
    std::string expected = "<dataResponse>" + body + "</dataResponse>";
    std::vector<std::string> got = receiveWhileSending(
        [&] { agent.sendInPiecesOf(expected + "\n<tail/>\n", 100000, 1); }, 2);
    ASSERT_EQ(2u, got.size());
    EXPECT_TRUE(got[0] == expected) << "long message differs, size " << got[0].size();
    EXPECT_EQ("<tail/>", got[1]);
}

TEST_F(Connected, AgentClosingMidMessageFailsTheReceive) {
    testsupport::TraceCapture trace;
    ASSERT_TRUE(agent.send("<dataRequest id=\"1\">"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    agent.closeConnection();
    ZUN::String message;
    EXPECT_FALSE(socket.receive(message));
    // What had arrived stays in the buffer.
    EXPECT_STREQ("<dataRequest id=\"1\">", message.c_str());
    EXPECT_TRUE(trace.contains("socket receive error: "));
    EXPECT_FALSE(socket.outOfMemory());
}

TEST_F(Connected, ReceiveInterruptedBySignalGoesOnWaiting) {
    InterruptingSignals handler;
    pthread_t reader = pthread_self();
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        agent.send("<shutdown/>\n");
    });
    ZUN::String message;
    bool ok = socket.receive(message);
    other.join();
    EXPECT_TRUE(ok);
    EXPECT_STREQ("<shutdown/>", message.c_str());
}

// Messages and dumps of one session (open, write, receives through the
// leftover, the agent closing), "<function> <text>" each: their exact texts
// at every level, and which of them each level lets through.
std::vector<std::string> socketSession(const char *levels, int *sock = nullptr,
                                       int *port = nullptr) {
    FakeAgent agent;
    if (port) *port = agent.port();
    testsupport::TraceCapture trace(levels);
    {
        ClientSocket socket(agent.port(), "127.0.0.1");
        EXPECT_TRUE(socket.open());
        EXPECT_TRUE(agent.waitForConnection());
        EXPECT_TRUE(socket.write(ZUN::String("<x/>\n")));
        EXPECT_EQ("<x/>\n", agent.nextMessage());
        ZUN::String message;
        EXPECT_TRUE(agent.send("<one/>\n<tw"));
        EXPECT_TRUE(socket.receive(message));
        const bool detailShown = std::string(levels) == "all";
        std::thread sender([&] {
            agent.send("o/>");
            // The receive must see "o/>" by itself: with detail on, its own
            // line says when it has (however slow the machine); below that
            // level the split leaves no trace, so a short pause will do.
            for (int i = 0; i < 1000 && detailShown && !trace.contains("Did not find newline"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!detailShown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            agent.send("\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            agent.closeConnection();
        });
        EXPECT_TRUE(socket.receive(message));
        EXPECT_STREQ("<two/>", message.c_str());
        EXPECT_FALSE(socket.receive(message));
        sender.join();
    }
    std::vector<std::string> lines;
    for (const testsupport::TraceRecord &r : trace.records()) {
        if (r.kind != 3 && r.kind != 4) continue;
        std::string text = r.text;
        // Dumps: the heading only, up to its line end.
        if (r.kind == 4) text = text.substr(0, text.find('\n'));
        lines.push_back(r.function + " " + text);
    }
    if (sock) {
        *sock = -1;
        for (const std::string &l : lines)
            if (l.rfind("ClientSocket::open Opened socket ", 0) == 0) *sock = atoi(l.c_str() + 33);
    }
    return lines;
}

TEST(ClientSocketTrace, TextsAndLevelsOfASession) {
    int sock = -1, agentPort = -1;
    std::vector<std::string> all = socketSession("all", &sock, &agentPort);
    ASSERT_GE(sock, 0);
    const std::string s = std::to_string(sock);
    const std::string port = std::to_string(agentPort);
    const std::vector<std::string> detail = {
        "ClientSocket::ClientSocket ClientSocket initialized socket for ipaddr 127.0.0.1 port " + port,
        "ClientSocket::open Opened socket " + s,
        "ClientSocket::open Connect successful for socket " + s + " addr 127.0.0.1 port " + port,
        "ClientSocket::write send on socket " + s + " ",
        "ClientSocket::receive Have leftover data after a complete message-- saving for next time",
        "ClientSocket::receive receive on socket " + s + " ",
        "ClientSocket::receive Have left over data from previous read, processing that",
        "ClientSocket::receive Have left over data, but it is not complete.  Will read rest of message",
        "ClientSocket::receive Did not find newline, continue reading",
        "ClientSocket::receive receive on socket " + s + " ",
    };
    std::vector<std::string> expected = detail;
    expected.push_back("ClientSocket::receive socket receive error: 0");
    EXPECT_EQ(expected, all);
    EXPECT_EQ(std::vector<std::string>({"ClientSocket::receive socket receive error: 0"}),
              socketSession("error"));
    EXPECT_EQ(std::vector<std::string>(), socketSession("none"));
}

TEST(ClientSocketTrace, ConnectFailuresAreTracedAtEveryLevel) {
    FakeAgent agent(false);
    testsupport::SleepRecorder sleeps;
    testsupport::TraceCapture trace("none");
    ClientSocket socket(agent.port(), "127.0.0.1");
    EXPECT_FALSE(socket.open());
    EXPECT_FALSE(socket.write(ZUN::String("<x/>\n")));
    std::vector<std::string> expected(
        4, "Unable to connect to TCP socket for port " + std::to_string(agent.port()) +
               ", errno=" + std::to_string(ECONNREFUSED) + " - retrying....");
    expected.push_back("Unable to connect to TCP socket, errno=" + std::to_string(ECONNREFUSED) +
                       " - retry count exceeded.");
    expected.push_back("socket write error:" + std::to_string(EBADF));
    EXPECT_EQ(expected, trace.messages());
}

TEST(ClientSocketReceive, MessageThatCannotBeHeldIsAFailedReceive) {
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        // The message outgrows its buffer, and the growth is refused.
        {"message buffer", "<big v=\"" + std::string(10000, 'z') + "\"/>\n"},
        // The message fits, but the bytes after it cannot be kept: the
        // framing of what follows would be lost.
        {"leftover", "<a/>\n<b/>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeAgent agent;
        ClientSocket socket(agent.port(), "127.0.0.1");
        ASSERT_TRUE(socket.open());
        ASSERT_TRUE(agent.waitForConnection());
        testsupport::TraceCapture trace;
        ZUN::String message;
        ASSERT_TRUE(agent.send(c.bytes));
        bool ok;
        {
            testsupport::FailingAlloc fail(1, true);
            ok = socket.receive(message);
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(socket.outOfMemory());
        EXPECT_TRUE(trace.contains("A message could not be held in memory"));
        EXPECT_FALSE(trace.contains("receive on socket"));
    }
}

TEST_F(Connected, ReceiveAfterCloseFails) {
    socket.closeSocket();
    ZUN::String message;
    EXPECT_FALSE(socket.receive(message));
    EXPECT_FALSE(socket.write(ZUN::String("<x/>\n")));
}

}  // namespace
