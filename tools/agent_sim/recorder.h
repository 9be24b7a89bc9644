// --record FILE: the session written as a script that replays it.  Each
// command played becomes its line (with a sleep before it when it came
// after a pause), and each answer that came back becomes an "expect" line,
// so that a session seen through the tap or typed at the terminal turns
// into a regression script.
#ifndef ZUN_AGENT_RECORDER_H
#define ZUN_AGENT_RECORDER_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/agent_sim/script.h"

namespace agentsim {

class Checker;

class Recorder {
public:
    // False with a reason when the file cannot be written.
    bool open(const std::string &path, std::string &error);
    // cmd was played, starting at startedMs (a monotonic clock); the
    // checker holds the answers seen so far.
    void played(const ScriptCommand &cmd, int64_t startedMs, const Checker &checker);
    // The answers that came after the last command.
    void close(const Checker &checker);
    // The conformance check: each check's session after a comment line that
    // names it; each part replays on its own, against a fresh provider.
    void section(const std::string &title);
    void endSection(const Checker &checker);
    bool recording() const { return file_ != nullptr; }

private:
    std::unique_ptr<FILE, int (*)(FILE *)> file_{nullptr, fclose};
    int64_t lastMs_ = -1;
    size_t askedSeen_ = 0;
    std::vector<std::string> waiting_;  // ids asked, not yet answered

    // Expect lines for the waiting requests now answered; newlyAsked: the
    // requests asked since the last call wait too.
    void answers(const Checker &checker, bool newlyAsked);
    void line(const std::string &text);
};

}  // namespace agentsim

#endif
