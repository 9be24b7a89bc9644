/*
 * Writes a session as script lines while it runs. played() is called after a command was carried
 * out and puts down, in order, late answers to earlier requests, the pause, the command and the
 * answers already there. Ids move from the checker's list into waiting_ and leave it when their
 * expect line is written. Without an open file the public calls other than open() do nothing.
 */
#include "tools/agent_sim/recorder.h"

#include <cerrno>
#include <cstring>

#include "tools/agent_sim/checker.h"
#include "tools/agent_sim/clock.h"
#include "tools/agent_sim/verbs.h"

namespace agentsim {

namespace {

// A gap between commands shorter than this is no pause of its own.
const int64_t kPauseMs = 100;

}  // namespace

bool Recorder::open(const std::string &path, std::string &error) {
    file_.reset(fopen(path.c_str(), "we"));
    if (file_ == nullptr) {
        error = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    line("# A session recorded by agent_sim --record; replay it with --script.");
    return true;
}

void Recorder::line(const std::string &text) {
    // Flushed line by line, so that a session cut short still leaves what was recorded so far.
    fprintf(file_.get(), "%s\n", text.c_str());
    fflush(file_.get());
}

// The list is walked in the order asked, but an unanswered id holds up no other: with a and b
// waiting and b answered, b's expect line is written and a stays.
void Recorder::answers(const Checker &checker, bool newlyAsked) {
    const std::vector<std::string> &asked = checker.askedIds();
    for (; newlyAsked && askedSeen_ < asked.size(); ++askedSeen_) waiting_.push_back(asked[askedSeen_]);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        ExpectArgs answer;
        if (!checker.answerFor(*it, answer)) {
            ++it;
            continue;
        }
        line(writeCommand(makeCommand("expect", answer)));
        it = waiting_.erase(it);
    }
}

void Recorder::played(const ScriptCommand &cmd, int64_t startedMs, const Checker &checker) {
    if (file_ == nullptr) return;
    // The checker may already know cmd's own request; with false it is not taken up yet, so its
    // expect line cannot come before the command.
    answers(checker, false);  // what came during the pause, for earlier requests
    if (lastMs_ >= 0 && startedMs - lastMs_ >= kPauseMs)
        line(writeCommand(makeCommand("sleep", SleepArgs{static_cast<int>(startedMs - lastMs_)})));
    line(writeCommand(cmd));
    answers(checker, true);
    lastMs_ = monotonicMs();
}

void Recorder::section(const std::string &title) {
    if (file_ == nullptr) return;
    line("");
    line("# " + title);
}

void Recorder::endSection(const Checker &checker) {
    if (file_ == nullptr) return;
    answers(checker, true);
    // The next section counts from the head of its checker's list, and with lastMs_ at -1 its
    // first command gets no sleep.
    askedSeen_ = 0;
    waiting_.clear();
    lastMs_ = -1;
}

void Recorder::close(const Checker &checker) {
    if (file_ == nullptr) return;
    answers(checker, true);
    file_.reset();
}

}  // namespace agentsim
