#include "tools/agent_sim/session.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "tools/agent_sim/requests.h"

namespace agentsim {

namespace {

int64_t nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

const char *commandName(CommandKind k) {
    switch (k) {
    case CommandKind::Start: return "request-started";
    case CommandKind::Stop: return "request-stopped";
    case CommandKind::Data: return "data request";
    case CommandKind::Task: return "task request";
    case CommandKind::Shutdown: return "shutdown";
    case CommandKind::Raw: return "raw text";
    case CommandKind::Chunks: return "chunk";
    default: return "message";
    }
}

// "line N: " of a script line; commands made in code have no line.
std::string where(const ScriptCommand &cmd) {
    return cmd.line > 0 ? "line " + std::to_string(cmd.line) + ": " : "";
}

}  // namespace

int64_t Session::deadline() const { return nowMs() + static_cast<int64_t>(options_.timeoutSeconds * 1000); }

std::string Session::limitText() const {
    char buf[32];
    snprintf(buf, sizeof buf, "%g s", options_.timeoutSeconds);
    return buf;
}

void Session::readConnection() {
    std::vector<ReceivedMessage> messages;
    ReceivedMessage partial;
    bool cut = conn_.readAvailable(messages, partial);
    for (const ReceivedMessage &m : messages) checker_.received(m);
    // A provider we killed may well stop in the middle of a message.
    if (cut) checker_.unfinished(partial, aborted_);
}

void Session::noteExit() {
    if (exitReported_ || !provider_.reap()) return;
    // What the provider wrote before it ended belongs before its exit.
    pollfd p = {conn_.fd(), POLLIN, 0};
    while (conn_.connected() && poll(&p, 1, 200) > 0) {
        readConnection();
        p.fd = conn_.fd();
    }
    exitReported_ = true;
    reporter_.exitStatus(provider_.status());
}

bool Session::pump(int64_t deadlineMs, const std::function<bool()> &done) {
    while (true) {
        noteExit();
        if (done()) return true;
        int64_t left = deadlineMs - nowMs();
        pollfd fds[3];
        nfds_t n = 0;
        // Once the provider has ended its pipe stays quiet; the connection
        // may still hold what it wrote.
        if (!provider_.exited()) fds[n++] = {provider_.wakeFd(), POLLIN, 0};
        nfds_t connSlot = n;
        if (conn_.connected()) fds[n++] = {conn_.fd(), POLLIN, 0};
        nfds_t inputSlot = n;
        if (inputFd_ >= 0) fds[n++] = {inputFd_, POLLIN, 0};
        int r = poll(fds, n, left <= 0 ? 0 : static_cast<int>(left < INT_MAX ? left : INT_MAX));
        if (r > 0 && connSlot < n && connSlot != inputSlot && fds[connSlot].revents != 0) readConnection();
        if (r > 0 && inputSlot < n && fds[inputSlot].revents != 0) inputReady_ = true;
        // Past the deadline one last look is all: a provider that never
        // stops writing must not keep the wait from running out.
        if (left <= 0) {
            noteExit();
            return done();
        }
    }
}

void Session::drain() {
    pump(nowMs(), [] { return false; });
}

void Session::abortOnTimeout(const std::string &text) {
    checker_.timeout(text);
    aborted_ = true;
    provider_.kill();
    noteExit();
}

bool Session::connect() {
    int64_t until = deadline();
    while (true) {
        pollfd fds[2] = {{conn_.listenFd(), POLLIN, 0}, {provider_.wakeFd(), POLLIN, 0}};
        int64_t left = until - nowMs();
        int r = poll(fds, 2, left <= 0 ? 0 : static_cast<int>(left));
        if (r > 0 && fds[0].revents != 0) {
            std::string error;
            if (conn_.acceptOne(error)) break;
            checker_.violation(error);
            return false;
        }
        if (provider_.reap()) {
            checker_.violation("the provider exited without connecting");
            noteExit();
            return false;
        }
        if (left <= 0) {
            abortOnTimeout("the provider did not connect within " + limitText());
            return false;
        }
    }
    if (!pump(deadline(), [this] { return checker_.registered() || !conn_.connected(); })) {
        abortOnTimeout("no registration within " + limitText());
        return false;
    }
    if (!checker_.registered()) {
        checker_.violation("the connection closed before the registration");
        return false;
    }
    return true;
}

bool Session::send(const ScriptCommand &cmd, const std::string &bytes) {
    if (conn_.send(bytes)) return true;
    checker_.violation(where(cmd) + "cannot send the " + commandName(cmd.kind) +
                       ", the connection is closed");
    return false;
}

void Session::awaitAnswer(const std::string &id, const std::string &what) {
    bool answered = pump(deadline(), [&] { return !checker_.outstanding(id) || !conn_.connected(); });
    if (!answered)
        abortOnTimeout("no answer to " + what + " within " + limitText());
    else if (checker_.outstanding(id))
        checker_.violation("the connection closed before the answer to " + what);
}

void Session::play(const ScriptCommand &cmd) {
    switch (cmd.kind) {
    case CommandKind::Start: {
        std::string rsid = std::to_string(++startCount_);
        lastStart_[cmd.group] = rsid;
        send(cmd, startRequest(rsid, cmd.group, cmd.conditions));
        break;
    }
    case CommandKind::Stop: {
        auto it = lastStart_.find(cmd.group);
        std::string rsid = it == lastStart_.end() ? "" : it->second;
        if (it != lastStart_.end()) lastStart_.erase(it);
        send(cmd, stopRequest(rsid, cmd.group, cmd.shuttingDown));
        break;
    }
    case CommandKind::Data: {
        std::string id = cmd.hasId ? cmd.id : std::to_string(++autoId_);
        auto it = lastStart_.find(cmd.group);
        checker_.askedData(id, cmd.group);
        if (send(cmd, dataRequest(id, cmd.group, it == lastStart_.end() ? "" : it->second)) &&
            checker_.isRegisteredGroup(cmd.group))
            awaitAnswer(id, "data request \"" + id + "\"");
        return;
    }
    case CommandKind::Task: {
        std::string id = std::to_string(++autoId_);
        checker_.askedTask(id);
        if (send(cmd, taskRequest(id, cmd.hasUser, cmd.user, cmd.command)))
            awaitAnswer(id, "task request \"" + id + "\"");
        return;
    }
    case CommandKind::Shutdown:
        send(cmd, shutdownRequest());
        break;
    case CommandKind::Raw:
        checker_.sentText(cmd.text);
        send(cmd, cmd.text);
        break;
    case CommandKind::Chunks: {
        std::string all;
        for (const std::string &c : cmd.chunks) all += c;
        checker_.sentText(all);
        for (size_t i = 0; i < cmd.chunks.size(); ++i) {
            if (i > 0) pump(nowMs() + cmd.ms, [] { return false; });
            if (!send(cmd, cmd.chunks[i])) break;
        }
        break;
    }
    case CommandKind::Wait:
        if (!pump(deadline(), [this] { return !checker_.anyOutstanding() || !conn_.connected(); }))
            abortOnTimeout("no answer to every request within " + limitText());
        else if (checker_.anyOutstanding())
            checker_.violation(where(cmd) + "the connection closed before every request was answered");
        return;
    case CommandKind::Close:
        conn_.close();
        break;
    case CommandKind::Sleep:
        pump(nowMs() + cmd.ms, [] { return false; });
        break;
    case CommandKind::ExpectExit:
        if (!pump(deadline(), [this] { return provider_.exited(); })) {
            abortOnTimeout("the provider did not exit within " + limitText());
        } else if (provider_.status() != cmd.status) {
            checker_.violation("the provider exited with status " + std::to_string(provider_.status()) +
                               ", expected " + std::to_string(cmd.status));
        }
        return;
    }
    drain();
}

int Session::result() const {
    if (checker_.violations() > 0) return kExitViolation;
    return checker_.timeouts() > 0 ? kExitTimeout : kExitOk;
}

// Listens, starts the provider and takes its registration; false when the
// run cannot even begin (the exit status is then kExitUsage).
bool Session::begin() {
    std::string error;
    conn_.readMessages(options_.maxMessage, reporter_.keepsText());
    if (!conn_.listenOn(options_.port, error)) {
        fprintf(stderr, "agent_sim: %s\n", error.c_str());
        return false;
    }
    std::vector<std::string> env;
    env.push_back("CP_PORT=" + std::to_string(conn_.port()));
    env.insert(env.end(), options_.env.begin(), options_.env.end());
    if (!provider_.start(options_.provider, env, error)) {
        fprintf(stderr, "agent_sim: %s\n", error.c_str());
        return false;
    }
    return true;
}

int Session::finish(bool closeFirst) {
    if (closeFirst && !aborted_) {
        conn_.close();
        drain();
    }
    if (!exitJudged_) {
        const int64_t kGrace = 500;
        pump(std::min(deadline(), nowMs() + kGrace), [this] { return provider_.exited(); });
        aborted_ = true;  // what it had not finished writing is no fault
        provider_.kill();
    } else if (!aborted_ && !provider_.exited() && !pump(deadline(), [this] { return provider_.exited(); })) {
        abortOnTimeout("the provider did not exit within " + limitText() + " after the script ended");
    }
    noteExit();
    reporter_.summary(checker_.violations(), checker_.timeouts(), checker_.warnings(),
                      exitReported_ ? provider_.status() : -1);
    return result();
}

int Session::run(const std::vector<ScriptCommand> &script) {
    if (!begin()) return kExitUsage;
    bool connected = connect();
    findingsAtStart_ = checker_.findings().size();
    if (connected)
        for (const ScriptCommand &cmd : script) {
            play(cmd);
            if (aborted_) break;
        }
    return finish(false);
}

bool Session::playTyped(const std::string &line) {
    size_t first = line.find_first_not_of(" \t");
    std::string word = first == std::string::npos ? "" : line.substr(first, line.find_first_of(" \t\r", first) - first);
    if (word == "quit") return false;
    if (word == "help") {
        reporter_.note(std::string(kScriptHelp) + "  help                          this list\n"
                                                  "  quit                          closes the connection and ends");
        return true;
    }
    std::vector<ScriptCommand> commands;
    std::string error;
    if (!parseScript(line + "\n", commands, error)) {
        // The line number of a one-line script says nothing here.
        reporter_.note("error: " + error.substr(error.find(": ") + 2));
        return true;
    }
    for (const ScriptCommand &cmd : commands) {
        play(cmd);
        if (aborted_) return false;
    }
    return true;
}

int Session::runInteractive(int inputFd) {
    if (!begin()) return kExitUsage;
    if (!connect()) return finish(false);
    reporter_.note("connected; type requests (help lists them), quit or end of input to end");
    std::string typed;
    bool going = true;
    while (going && !exitReported_) {
        inputFd_ = inputFd;
        inputReady_ = false;
        pump(INT64_MAX, [this] { return inputReady_ || exitReported_; });
        inputFd_ = -1;
        if (!inputReady_) break;
        char buf[4096];
        ssize_t n = read(inputFd, buf, sizeof buf);
        if (n <= 0) break;
        typed.append(buf, static_cast<size_t>(n));
        size_t eol;
        while (going && (eol = typed.find('\n')) != std::string::npos) {
            std::string line = typed.substr(0, eol);
            typed.erase(0, eol + 1);
            going = playTyped(line);
        }
    }
    return finish(true);
}

}  // namespace agentsim
