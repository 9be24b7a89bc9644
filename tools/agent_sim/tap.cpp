#include "tools/agent_sim/tap.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "tools/agent_sim/checker.h"
#include "tools/agent_sim/clock.h"
#include "tools/agent_sim/connection.h"
#include "tools/agent_sim/outbox.h"
#include "tools/agent_sim/provider_process.h"
#include "tools/agent_sim/sent_request.h"
#include "tools/agent_sim/session.h"

namespace agentsim {

namespace {

std::string wallClock() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    tm local;
    localtime_r(&tv.tv_sec, &local);
    char buf[32];
    snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
             static_cast<int>(tv.tv_usec / 1000));
    return buf;
}

// An agent message as the script command that sends it again, for --record:
// the verbs where they say the same, raw text where they would not.
ScriptCommand asCommand(const AgentMessage &m, const std::string &text) {
    if (m.root == "dataRequest" && m.hasId && !m.task) return makeCommand("data", DataArgs{m.group, true, m.id});
    if (m.root == "startRequestInfo") return makeCommand("start", StartArgs{m.group, m.conditions});
    if (m.root == "stopRequestInfo") return makeCommand("stop", StopArgs{m.group, m.shuttingDown});
    if (m.root == "shutdown") return makeCommand("shutdown");
    return makeCommand("raw", TextArgs{text + "\n"});
}

// One side of the connection: its descriptor, the reading of what it sends
// (requests framed, provider messages read as they come), whether it has
// ended its sending, the bytes on their way to it and whether the other
// side's close has been passed on to it.
struct Side {
    int fd = -1;
    Framer framer;
    MessageReader reader;
    bool ended = false;
    Outbox out;
    bool closedTo = false;

    // What to wait for: its bytes while the other side has room for them,
    // room in its socket while bytes wait for it.
    short events(const Side &other) const {
        return static_cast<short>((!ended && other.out.hasRoom() ? POLLIN : 0) | (out.empty() ? 0 : POLLOUT));
    }
};

class Tap {
public:
    Tap(const Options &options, Reporter &reporter, Recorder &recorder)
        : options_(options), reporter_(reporter), recorder_(recorder) {}
    int run(int agentPort);

private:
    const Options &options_;
    Reporter &reporter_;
    Recorder &recorder_;
    Connection listener_;
    ProviderProcess provider_;
    std::unique_ptr<Checker> checker_;
    Side providerSide_, agentSide_;

    // A connection of the provider: one to the agent for it.
    void pair(int agentPort);
    // Reads what from sent, passes it on to the other side and shows its
    // messages; an end of the stream is passed on as the same close.
    void pass(Side &from, Side &to, bool toProvider);
    // Sends to what its socket takes now; once from has ended and all of it
    // is sent, to sees the close.
    void deliver(Side &to, Side &from);
    void ready(const pollfd &p);
    void request(const std::string &text);
    void answer(const ReceivedMessage &r);
    void closePair();
};

void Tap::request(const std::string &text) {
    Traffic t;
    t.toProvider = true;
    t.time = wallClock();
    AgentMessage m = readAgentMessage(text);
    t.kind = m.root;
    t.id = m.id;
    t.group = m.group;
    reporter_.traffic(t);
    int64_t now = monotonicMs();
    if (m.root == "startRequestInfo") checker_->sentStart(m.requestStartedId);
    if (m.hasId && m.data)
        checker_->askedData(m.id, m.group);
    else if (m.hasId && m.task)
        checker_->askedTask(m.id);
    recorder_.played(asCommand(m, text), now, *checker_);
}

void Tap::answer(const ReceivedMessage &r) {
    Traffic t;
    t.time = wallClock();
    t.kind = r.msg.root;
    t.id = r.msg.id;
    t.group = r.msg.group;
    reporter_.traffic(t);
    checker_->received(r);
}

void Tap::pass(Side &from, Side &to, bool toProvider) {
    char buf[65536];
    ssize_t n = recv(from.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
        // The same close, passed on once what it sent is delivered: the
        // other side reads the end of the stream and may still send.
        from.ended = true;
        deliver(to, from);
        from.framer.takeRest();
        ReceivedMessage rest;
        if (!toProvider && from.reader.end(rest)) checker_->unfinished(rest, false);
        return;
    }
    if (!to.closedTo) to.out.add(buf, static_cast<size_t>(n));  // else it is gone
    deliver(to, from);
    if (toProvider) {
        std::vector<std::string> requests;
        from.framer.add(buf, static_cast<size_t>(n), requests);
        for (const std::string &m : requests) request(m);
    } else {
        std::vector<ReceivedMessage> answers;
        from.reader.feed(buf, static_cast<size_t>(n), answers);
        for (const ReceivedMessage &m : answers) answer(m);
    }
}

void Tap::deliver(Side &to, Side &from) {
    if (to.closedTo) return;
    if (!to.out.flush(to.fd)) {
        // The other side is gone: this side sees its connection end too,
        // reset as the other side's was, so that a writer blocked on a full
        // window learns it at once.
        to.ended = to.closedTo = true;
        from.out.clear();
        from.closedTo = true;
        linger abort = {1, 0};
        setsockopt(from.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        shutdown(from.fd, SHUT_RDWR);
    } else if (from.ended && to.out.empty()) {
        to.closedTo = true;
        shutdown(to.fd, SHUT_WR);
    }
}

void Tap::ready(const pollfd &p) {
    bool isProvider = p.fd == providerSide_.fd;
    Side &side = isProvider ? providerSide_ : agentSide_;
    Side &other = isProvider ? agentSide_ : providerSide_;
    if ((p.revents & POLLOUT) != 0 || ((p.revents & (POLLERR | POLLHUP)) != 0 && !side.out.empty()))
        deliver(side, other);
    if ((p.events & POLLIN) != 0 && (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0)
        pass(side, other, !isProvider);
}

void Tap::closePair() {
    for (Side *s : {&providerSide_, &agentSide_}) {
        if (s->fd >= 0) close(s->fd);
        s->fd = -1;
        s->ended = s->closedTo = false;
        s->out.clear();
        s->framer.takeRest();
        s->reader = MessageReader();
    }
}

void Tap::pair(int agentPort) {
    std::string error;
    int fd = listener_.acceptAnother(error);
    if (fd < 0) return;
    if (providerSide_.fd >= 0) closePair();  // the provider connected again
    providerSide_.fd = fd;
    providerSide_.reader = MessageReader(options_.maxMessage, reporter_.keepsText());
    checker_ = std::make_unique<Checker>(reporter_);
    agentSide_.fd = connectLoopback(agentPort, error);
    if (agentSide_.fd < 0) {
        // As the provider would have found it: no agent to talk to.
        reporter_.warning(error);
        closePair();
    }
}

int Tap::run(int agentPort) {
    std::string error;
    if (!listener_.listenOn(0, error)) {
        fprintf(stderr, "agent_sim: %s\n", error.c_str());
        return kExitUsage;
    }
    std::vector<std::string> env = {"CP_PORT=" + std::to_string(listener_.port())};
    if (!provider_.start(options_.provider, env, -1, error)) {
        fprintf(stderr, "agent_sim: %s\n", error.c_str());
        return kExitUsage;
    }
    checker_ = std::make_unique<Checker>(reporter_);
    while (true) {
        provider_.reap();
        bool open = providerSide_.fd >= 0 && !(providerSide_.ended && agentSide_.ended && providerSide_.out.empty() &&
                                               agentSide_.out.empty());
        if (providerSide_.fd >= 0 && !open) closePair();
        if (provider_.exited() && !open) break;
        // After the provider's exit only the pair is watched, and drained.
        bool running = !provider_.exited();
        pollfd fds[4];
        nfds_t n = 0;
        if (running) {
            fds[n++] = {provider_.wakeFd(), POLLIN, 0};
            fds[n++] = {listener_.listenFd(), POLLIN, 0};
        }
        nfds_t sides = n;
        if (open) {
            for (const Side *s : {&providerSide_, &agentSide_}) {
                short events = s->events(s == &providerSide_ ? agentSide_ : providerSide_);
                if (events != 0) fds[n++] = {s->fd, events, 0};
            }
        }
        if (poll(fds, n, running ? -1 : 200) == 0 && !running) break;
        if (running && fds[1].revents != 0) {
            pair(agentPort);
            continue;  // the sides polled may be gone
        }
        for (nfds_t i = sides; i < n; ++i)
            if (fds[i].revents != 0) ready(fds[i]);
    }
    closePair();
    reporter_.providerEnded(provider_.end());
    reporter_.summary(checker_->violations(), checker_->timeouts(), checker_->warnings(), provider_.status());
    recorder_.close(*checker_);
    return provider_.status();
}

}  // namespace

int runTap(const Options &options, Recorder &recorder) {
    const char *port = getenv("CP_PORT");
    char *end = nullptr;
    long agentPort = port != nullptr ? strtol(port, &end, 10) : 0;
    if (port == nullptr || *port == '\0' || *end != '\0' || agentPort <= 0 || agentPort > 65535) {
        fprintf(stderr, "agent_sim: --tap needs the agent's port in CP_PORT\n");
        return kExitUsage;
    }
    FILE *out = stderr;
    if (!options.log.empty() && (out = fopen(options.log.c_str(), "ae")) == nullptr) {
        fprintf(stderr, "agent_sim: cannot write %s: %s\n", options.log.c_str(), strerror(errno));
        return kExitUsage;
    }
    std::unique_ptr<Reporter> reporter = makeReporter(options.json, false, out);
    int status = Tap(options, *reporter, recorder).run(static_cast<int>(agentPort));
    reporter.reset();
    if (out != stderr) fclose(out);
    return status;
}

}  // namespace agentsim
