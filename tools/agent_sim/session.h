// One session: listen, start the provider, take its registration, play
// commands, wait for the provider to end, and report what was found.  A
// single poll loop watches the connection, the provider's output and its
// exit at once, so that whatever arrives between requests is read and
// checked too.  Batch scripts, the interactive shell and the conformance
// check are clients of it.
#ifndef ZUN_AGENT_SESSION_H
#define ZUN_AGENT_SESSION_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/agent_sim/checker.h"
#include "tools/agent_sim/connection.h"
#include "tools/agent_sim/options.h"
#include "tools/agent_sim/player.h"
#include "tools/agent_sim/provider_output.h"
#include "tools/agent_sim/provider_process.h"
#include "tools/agent_sim/script.h"

namespace agentsim {

class Recorder;

// Exit statuses of the simulator.
enum { kExitOk = 0, kExitViolation = 1, kExitUsage = 2, kExitTimeout = 3 };

class Session : public Player {
public:
    Session(const Options &options, Reporter &reporter);

    // Plays the script; returns the simulator's exit status.
    int run(const std::vector<ScriptCommand> &script);

    // The pieces of run(), for the other clients.  begin(): false when the
    // run cannot even begin (the exit status is then kExitUsage).
    bool begin();
    bool connect();
    void play(const ScriptCommand &cmd);
    bool aborted() const { return aborted_; }
    // Reads and checks until fd is readable (true) or the provider has
    // ended (false).
    bool waitForInput(int fd);
    // closeFirst: the connection is closed before the wait for the exit.
    int finish(bool closeFirst);

    // When the provider's exit after the script is not what is being judged:
    // it gets a short while, and is then ended without a time-out.
    void leaveExitUnjudged() { exitJudged_ = false; }
    // A time limit of an answer or of the provider's exit that runs out
    // while commands are played is reported and the session goes on
    // (interactive sessions); the provider is ended only at the end.
    void keepOnTimeout() { keepOnTimeout_ = true; }
    // After a data request for an unregistered group: wait this long and
    // say whether the provider answered (interactive sessions).
    void showUnregisteredAnswers(int ms) { unregisteredWaitMs_ = ms; }
    void record(Recorder *recorder) { recorder_ = recorder; }

    // After a run: what was seen, and how the provider ended.
    const Checker &checker() const { return checker_; }
    bool providerExited() const { return exitReported_; }
    const ProviderEnd &providerEnd() const { return provider_.end(); }
    double providerCpuSeconds() const { return provider_.cpuSeconds(); }
    const HeldBack &heldBack() const { return output_.heldBack(); }
    // How many of the checker's findings came before the script began.
    size_t findingsAtStart() const { return findingsAtStart_; }

    // Player
    Checker &checker() override { return checker_; }
    bool send(const ScriptCommand &command, const std::string &bytes) override;
    void awaitAnswer(const std::string &id, const std::string &what) override;
    void awaitAll(const ScriptCommand &command) override;
    void awaitExit(int status) override;
    void idle(int ms) override;
    void closeConnection() override;
    void drain() override;
    std::string nextId() override;
    std::string newStartId(const std::string &group) override;
    std::string latestStartId(const std::string &group) override;
    std::string takeStartId(const std::string &group) override;
    void unregisteredAsked(const std::string &id, const std::string &group) override;

private:
    const Options &options_;
    Reporter &reporter_;
    Checker checker_;
    Connection conn_;
    ProviderOutput output_;
    ProviderProcess provider_;
    Recorder *recorder_ = nullptr;
    bool exitReported_ = false;
    bool aborted_ = false;
    bool exitJudged_ = true;
    bool keepOnTimeout_ = false;
    bool finishing_ = false;
    bool wantWrite_ = false;  // pump() also watches for room to send
    bool writable_ = false;
    bool endAsked_ = false;  // shutdown sent, or the connection closed
    int unregisteredWaitMs_ = 0;
    size_t findingsAtStart_ = 0;
    int inputFd_ = -1;  // watched by pump() while waiting for input
    bool inputReady_ = false;
    int autoId_ = 0;
    int startCount_ = 0;
    std::map<std::string, std::string> lastStart_;  // group -> requestStartedID

    int64_t deadline() const;
    std::string limitText() const;
    // Reads and checks until done() holds (true) or the deadline passes (false).
    bool pump(int64_t deadlineMs, const std::function<bool()> &done);
    void readConnection();
    void noteExit();
    // After the provider's exit the connection should end too; one that a
    // process it started holds open is waited for up to the limit.
    void awaitConnectionEnd();
    // A time limit ran out: the provider is ended.  loopHint: it was asked
    // to end and did not.
    void abortOnTimeout(const std::string &text, bool loopHint = false);
    int result() const;
};

}  // namespace agentsim

#endif
