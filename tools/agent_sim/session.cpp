/*
 * Runs a provider against a simulated agent: opens a port, starts the provider with that port in
 * CP_PORT, waits for its registration, sends it requests and judges what comes back. The waits for
 * answers, for the exit and for input go through pump(), which feeds arriving messages to the
 * checker until a condition holds or a deadline passes. begin(), connect(), play() and finish()
 * are called in that order, as run() does. The aborted_ flag ties them together: once set, run()
 * plays no further command and finish() skips its waits for a provider expected to end by itself.
 */
#include "tools/agent_sim/session.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "tools/agent_sim/clock.h"
#include "tools/agent_sim/recorder.h"
#include "tools/agent_sim/requests.h"
#include "tools/agent_sim/verbs.h"

namespace agentsim {

namespace {

// "line N: " of a script line; commands made in code have no line.
std::string where(const ScriptCommand &cmd) {
    return cmd.line > 0 ? "line " + std::to_string(cmd.line) + ": " : "";
}

const char kRegistrationHint[] =
    "a provider registers each group with cp_RegisterAttrGroup and then sends the registration with "
    "cp_RegistrationComplete; until that call the agent knows no group";

}  // namespace

Session::Session(const Options &options, Reporter &reporter)
    : options_(options), reporter_(reporter), checker_(reporter),
      output_(stderr, static_cast<size_t>(options.providerLines)) {}

int64_t Session::deadline() const {
    // On the monotonic clock, in milliseconds: a limit of 2.5 seconds gives now + 2500.
    return monotonicMs() + static_cast<int64_t>(options_.timeoutSeconds * 1000);
}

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
    // Called on each round of pump(), so it must be cheap and harmless to repeat: until the
    // provider can be reaped it does nothing, and after the report the flag turns it away.
    if (exitReported_ || !provider_.reap()) return;
    // What the provider wrote before it ended belongs before its exit; a
    // process it left behind that goes on writing is not waited for here.
    const int64_t kQuietMs = 200, kMostMs = 1000;
    // Reading stops after 200 ms of silence or once 1000 ms have gone by. A leftover process
    // writing every 150 ms would satisfy the first test for ever; the second ends it.
    int64_t until = monotonicMs() + kMostMs;
    pollfd p = {conn_.fd(), POLLIN, 0};
    while (conn_.connected() && monotonicMs() < until && poll(&p, 1, kQuietMs) > 0) {
        readConnection();
        // readConnection() can find the connection ended, so the descriptor is fetched anew for
        // the next round.
        p.fd = conn_.fd();
    }
    exitReported_ = true;
    const HeldBack &held = output_.finish();
    if (held.lines > 0)
        reporter_.heldBack(held, options_.providerLog.empty() ? "--provider-lines 0 shows every line" : "");
    reporter_.providerEnded(provider_.end());
}

bool Session::pump(int64_t deadlineMs, const std::function<bool()> &done) {
    while (true) {
        // Comes before done(), so that a condition on the provider's exit sees it in this same
        // round.
        noteExit();
        if (done()) return true;
        int64_t left = deadlineMs - monotonicMs();
        pollfd fds[4];
        nfds_t n = 0;
        // Once the provider has ended its pipe stays quiet; the connection
        // may still hold what it wrote.
        if (!provider_.exited()) fds[n++] = {provider_.wakeFd(), POLLIN, 0};
        // A slot equal to the one after it means that descriptor was left out. With the provider
        // gone and the connection open, outputSlot and connSlot are both 0 and inputSlot is 1, so
        // fds[0] is the connection and the output test fails.
        nfds_t outputSlot = n;
        if (output_.readFd() >= 0 && !provider_.exited()) fds[n++] = {output_.readFd(), POLLIN, 0};
        nfds_t connSlot = n;
        if (conn_.connected()) fds[n++] = {conn_.fd(), static_cast<short>(POLLIN | (wantWrite_ ? POLLOUT : 0)), 0};
        nfds_t inputSlot = n;
        if (inputFd_ >= 0) fds[n++] = {inputFd_, POLLIN, 0};
        // The clamp matters for waitForInput(), whose deadline of INT64_MAX would not fit poll's
        // int.
        int r = poll(fds, n, left <= 0 ? 0 : static_cast<int>(left < INT_MAX ? left : INT_MAX));
        if (r > 0 && outputSlot < connSlot && fds[outputSlot].revents != 0) output_.readAvailable();
        if (r > 0 && connSlot < inputSlot && (fds[connSlot].revents & POLLOUT) != 0) writable_ = true;
        // Whatever is not POLLOUT counts, including POLLHUP and POLLERR, which poll reports
        // unasked; the read then deals with the end of the connection.
        if (r > 0 && connSlot < inputSlot && (fds[connSlot].revents & ~POLLOUT) != 0) readConnection();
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
    // A deadline of now gives a single round with a zero poll timeout: what has already arrived is
    // handled, and nothing is waited for.
    pump(monotonicMs(), [] { return false; });
}

void Session::idle(int ms) {
    pump(monotonicMs() + ms, [] { return false; });
}

void Session::abortOnTimeout(const std::string &text, bool loopHint) {
    checker_.timeout(text);
    // In a session that goes on after time-outs, the time-out is just recorded here. Once finish()
    // has begun, the provider is ended all the same.
    if (keepOnTimeout_ && !finishing_) return;
    // Set before noteExit() below reads the last bytes, so that a message cut short by the kill is
    // passed to the checker as such.
    aborted_ = true;
    provider_.kill();
    if (loopHint) {
        char cpu[96];
        snprintf(cpu, sizeof cpu, " (it used %.1f s of processor time)", provider_.cpuSeconds());
        checker_.hint(std::string("the provider's request loop did not end: cp_WaitForRequest gives CP_SHUTDOWN for "
                                  "<shutdown/> and for a lost connection, and the loop ends there") +
                      cpu);
    }
    noteExit();
}

bool Session::connect() {
    int64_t until = deadline();
    while (true) {
        pollfd fds[3] = {{conn_.listenFd(), POLLIN, 0}, {provider_.wakeFd(), POLLIN, 0}, {output_.readFd(), POLLIN, 0}};
        int64_t left = until - monotonicMs();
        // The output pipe stands last in the array so that a count of 2 leaves it out when it is
        // not open.
        int r = poll(fds, output_.readFd() >= 0 ? 3 : 2, left <= 0 ? 0 : static_cast<int>(left));
        if (r > 0 && output_.readFd() >= 0 && fds[2].revents != 0) output_.readAvailable();
        // Looked at before the exit, so a provider that connects and ends at once is still
        // accepted and its messages are read.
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
    // Registration gets a deadline of its own: with a limit of 5 s, connecting and registering may
    // take nearly 10 s together.
    if (!pump(deadline(), [this] { return checker_.registered() || !conn_.connected(); })) {
        checker_.timeout("no registration within " + limitText());
        checker_.hint(kRegistrationHint);
        // Done here and not through abortOnTimeout(), so the provider is ended even when
        // keepOnTimeout_ is set.
        aborted_ = true;
        provider_.kill();
        noteExit();
        return false;
    }
    // The wait above also succeeds when the connection closes, so the two outcomes are told apart
    // here.
    if (!checker_.registered()) {
        checker_.violation("the connection closed before the registration");
        checker_.hint(kRegistrationHint);
        return false;
    }
    return true;
}

bool Session::send(const ScriptCommand &cmd, const std::string &bytes) {
    // Goes by the bytes and not the verb, so raw text equal to the shutdown request counts too.
    // abortOnTimeout() later gives its hint about the request loop only if the end was asked for.
    if (bytes == shutdownRequest()) endAsked_ = true;
    int64_t until = deadline();
    // One deadline covers the whole request, however many pieces it takes. A closed connection
    // enters the loop even with no bytes left, so that a failed send is reported instead of
    // passing for success.
    for (size_t done = 0; done < bytes.size() || !conn_.connected();) {
        long n = conn_.sendSome(bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            checker_.violation(where(cmd) + "cannot send the " + std::string(cmd.verb->sends) + ", the connection is closed");
            return false;
        }
        done += static_cast<size_t>(n);
        // Progress means trying again at once; only a send that took nothing leads to the wait.
        if (n > 0 || done == bytes.size()) continue;
        // The provider reads nothing: wait for room, reading what it writes.
        wantWrite_ = true;
        // Cleared first, since a true left from an earlier wait would end this one immediately.
        writable_ = false;
        bool room = pump(until, [this] { return writable_ || !conn_.connected(); });
        wantWrite_ = false;
        if (!room) {
            // Half a request sent: the session cannot go on.
            keepOnTimeout_ = false;
            abortOnTimeout("the provider did not read the " + std::string(cmd.verb->sends) + " within " + limitText());
            return false;
        }
    }
    return true;
}

void Session::awaitAnswer(const std::string &id, const std::string &what) {
    // True also when the connection closes, which is why the id is checked again below: still
    // outstanding then means a violation, not a time-out.
    bool answered = pump(deadline(), [&] { return !checker_.outstanding(id) || !conn_.connected(); });
    if (!answered)
        abortOnTimeout("no answer to " + what + " within " + limitText());
    else if (checker_.outstanding(id))
        checker_.violation("the connection closed before the answer to " + what);
}

void Session::awaitAll(const ScriptCommand &cmd) {
    if (!pump(deadline(), [this] { return !checker_.anyOutstanding() || !conn_.connected(); }))
        abortOnTimeout("no answer to every request within " + limitText());
    else if (checker_.anyOutstanding())
        checker_.violation(where(cmd) + "the connection closed before every request was answered");
}

void Session::awaitExit(int status) {
    if (!pump(deadline(), [this] { return provider_.exited(); }))
        abortOnTimeout("the provider did not exit within " + limitText(), endAsked_);
    else if (provider_.status() != status)
        checker_.violation(std::string("the provider ") + (provider_.end().signal ? "was " : "") +
                           endText(provider_.end()) + ", expected " + std::to_string(status));
}

void Session::closeConnection() {
    conn_.close();
    endAsked_ = true;
}

std::string Session::nextId() { return std::to_string(++autoId_); }

// The counter is shared by all groups, while the map keeps the latest id of each: starting A, B
// and A again gives "1", "2" and "3", and leaves A with "3" and B with "2".
std::string Session::newStartId(const std::string &group) {
    std::string rsid = std::to_string(++startCount_);
    lastStart_[group] = rsid;
    checker_.sentStart(rsid);
    return rsid;
}

std::string Session::latestStartId(const std::string &group) {
    auto it = lastStart_.find(group);
    return it == lastStart_.end() ? "" : it->second;
}

// Forgets the id as it hands it out, so a second call without a new start in between returns an
// empty string.
std::string Session::takeStartId(const std::string &group) {
    std::string rsid = latestStartId(group);
    lastStart_.erase(group);
    return rsid;
}

void Session::unregisteredAsked(const std::string &id, const std::string &group) {
    if (unregisteredWaitMs_ <= 0) return;
    int before = checker_.violations();
    idle(unregisteredWaitMs_);
    // The checker's violation count is the signal: if it has not moved during the wait, the note
    // is written.
    if (checker_.violations() == before)
        reporter_.note("no answer within " + std::to_string(unregisteredWaitMs_) + " ms to request \"" + id +
                       "\": \"" + group + "\" is not a registered group");
}

void Session::play(const ScriptCommand &cmd) {
    int64_t started = monotonicMs();
    // The recorder is called after the verb has run, so the checker it gets already holds what the
    // command brought to light; the start time is taken beforehand.
    cmd.verb->play(*this, cmd);
    if (recorder_ != nullptr) recorder_->played(cmd, started, checker_);
}

int Session::result() const {
    // Violations outrank time-outs: one violation and two time-outs give kExitViolation.
    if (checker_.violations() > 0) return kExitViolation;
    return checker_.timeouts() > 0 ? kExitTimeout : kExitOk;
}

bool Session::begin() {
    std::string error;
    conn_.readMessages(options_.maxMessage, reporter_.keepsText());
    // Listening comes before the start because the provider's environment needs the port number.
    // The output pipe is opened only when no log file takes the output.
    if (!conn_.listenOn(options_.port, error) || (options_.providerLog.empty() && !output_.open(error))) {
        fprintf(stderr, "agent_sim: %s\n", error.c_str());
        return false;
    }
    std::vector<std::string> env;
    env.push_back("CP_PORT=" + std::to_string(conn_.port()));
    env.insert(env.end(), options_.env.begin(), options_.env.end());
    int outputFd = output_.writeFd();
    FILE *log = nullptr;
    if (!options_.providerLog.empty()) {
        // Opened for appending, so what the log already holds stays; the "e" closes this
        // descriptor in programs started by exec.
        log = fopen(options_.providerLog.c_str(), "ae");
        if (log == nullptr) {
            fprintf(stderr, "agent_sim: cannot write %s: %s\n", options_.providerLog.c_str(), strerror(errno));
            return false;
        }
        outputFd = fileno(log);
    }
    bool started = provider_.start(options_.provider, env, outputFd, error);
    if (log != nullptr) fclose(log);
    // The simulator must give up its own write end, or the pipe would not reach its end when the
    // last process writing to it is gone.
    output_.closeWriteEnd();
    if (!started) {
        fprintf(stderr, "agent_sim: %s\n", error.c_str());
        return false;
    }
    return true;
}

bool Session::waitForInput(int fd) {
    inputFd_ = fd;
    inputReady_ = false;
    pump(INT64_MAX, [this] { return inputReady_ || exitReported_; });
    // Later waits must not watch this descriptor: input left unread would make each poll return at
    // once.
    inputFd_ = -1;
    return inputReady_;
}

void Session::awaitConnectionEnd() {
    if (aborted_ || !provider_.exited() || !conn_.connected()) return;
    if (pump(deadline(), [this] { return !conn_.connected(); })) return;
    checker_.timeout("the connection stayed open " + limitText() +
                     " after the provider exited: a process it started holds it");
    aborted_ = true;
    // The provider itself has exited, so it is the rest of its process group that is ended here.
    provider_.endGroup();
    conn_.close();
}

int Session::finish(bool closeFirst) {
    // Set before the waits below, so that a time-out in them ends the provider even if
    // keepOnTimeout_ is set.
    finishing_ = true;
    if (closeFirst && !aborted_) {
        closeConnection();
        drain();
    }
    if (!exitJudged_) {
        const int64_t kGrace = 500;
        // Half a second at most, or the time limit if that is shorter: a limit of 0.2 s gives 200
        // ms. Running out is not recorded as a time-out.
        pump(std::min(deadline(), monotonicMs() + kGrace), [this] { return provider_.exited(); });
        aborted_ = true;  // what it had not finished writing is no fault
        provider_.kill();
        provider_.endGroup();
    } else if (!aborted_ && !provider_.exited() && !pump(deadline(), [this] { return provider_.exited(); })) {
        abortOnTimeout("the provider did not exit within " + limitText() + " after the script ended", endAsked_);
    }
    noteExit();
    awaitConnectionEnd();
    reporter_.summary(checker_.violations(), checker_.timeouts(), checker_.warnings(),
                      exitReported_ ? provider_.status() : -1);
    return result();
}

int Session::run(const std::vector<ScriptCommand> &script) {
    if (!begin()) return kExitUsage;
    // A failed connect() skips the script but still goes through finish(), which ends the run and
    // prints the summary.
    bool connected = connect();
    findingsAtStart_ = checker_.findings().size();
    if (connected)
        for (const ScriptCommand &cmd : script) {
            play(cmd);
            if (aborted_) break;
        }
    return finish(false);
}

}  // namespace agentsim
