// One run of the simulator: listen, start the provider, take its
// registration, play the script, wait for the provider to end.  A single
// poll loop watches the connection and the provider's exit at once, so
// that whatever arrives between requests is read and checked too.
#ifndef ZUN_AGENT_SESSION_H
#define ZUN_AGENT_SESSION_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/agent_sim/checker.h"
#include "tools/agent_sim/connection.h"
#include "tools/agent_sim/options.h"
#include "tools/agent_sim/provider_process.h"
#include "tools/agent_sim/script.h"

namespace agentsim {

// Exit statuses of the simulator.
enum { kExitOk = 0, kExitViolation = 1, kExitUsage = 2, kExitTimeout = 3 };

class Session {
public:
    Session(const Options &options, Reporter &reporter) : options_(options), reporter_(reporter), checker_(reporter) {}

    // Plays the script; returns the simulator's exit status.
    int run(const std::vector<ScriptCommand> &script);
    // Starts the provider first, then reads lines from inputFd and plays
    // each as it is entered, until "quit" or the end of input (which closes
    // the connection).  Returns the simulator's exit status.
    int runInteractive(int inputFd);

    // When the provider's exit after the script is not what is being judged:
    // it gets a short while, and is then ended without a time-out.
    void leaveExitUnjudged() { exitJudged_ = false; }

    // After a run: what was seen, and how the provider ended.
    const Checker &checker() const { return checker_; }
    bool providerExited() const { return exitReported_; }
    int providerStatus() const { return provider_.status(); }
    double providerCpuSeconds() const { return provider_.cpuSeconds(); }
    // How many of the checker's findings came before the script began.
    size_t findingsAtStart() const { return findingsAtStart_; }

private:
    const Options &options_;
    Reporter &reporter_;
    Checker checker_;
    Connection conn_;
    ProviderProcess provider_;
    bool exitReported_ = false;
    bool aborted_ = false;
    bool exitJudged_ = true;
    size_t findingsAtStart_ = 0;
    int inputFd_ = -1;          // watched by pump() while waiting for input
    bool inputReady_ = false;
    int autoId_ = 0;
    int startCount_ = 0;
    std::map<std::string, std::string> lastStart_;  // group -> requestStartedID

    int64_t deadline() const;
    std::string limitText() const;
    // Reads and checks until done() holds (true) or the deadline passes (false).
    bool pump(int64_t deadlineMs, const std::function<bool()> &done);
    void drain();
    void readConnection();
    void noteExit();
    void abortOnTimeout(const std::string &text);
    bool connect();
    bool send(const ScriptCommand &cmd, const std::string &bytes);
    void awaitAnswer(const std::string &id, const std::string &what);
    void play(const ScriptCommand &cmd);
    int result() const;
    bool begin();
    int finish(bool closeFirst);
    // Plays one line typed in an interactive session; false to end.
    bool playTyped(const std::string &line);
};

}  // namespace agentsim

#endif
