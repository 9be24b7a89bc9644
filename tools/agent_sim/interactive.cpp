#include "tools/agent_sim/interactive.h"

#include <unistd.h>

#include "tools/agent_sim/options.h"

namespace agentsim {

namespace {

// How long a request for an unregistered group is watched for an answer.
const int kUnregisteredWaitMs = 300;

const char kShellHelp[] =
    "  help                          this list\n"
    "  quit                          closes the connection and ends";

// Plays one typed line; false to end.
bool playTyped(Session &session, Reporter &reporter, const std::string &line) {
    size_t first = line.find_first_not_of(" \t");
    std::string word = first == std::string::npos ? "" : line.substr(first, line.find_first_of(" \t\r", first) - first);
    if (word == "quit") return false;
    if (word == "help") {
        reporter.note(scriptHelp() + kShellHelp);
        return true;
    }
    std::vector<ScriptCommand> commands;
    std::string error;
    if (!parseScript(line + "\n", commands, error)) {
        // The line number of a one-line script says nothing here.
        reporter.note("error: " + error.substr(error.find(": ") + 2));
        return true;
    }
    for (const ScriptCommand &cmd : commands) {
        session.play(cmd);
        if (session.aborted()) return false;
    }
    return true;
}

}  // namespace

int runInteractive(Session &session, Reporter &reporter, int inputFd) {
    if (!session.begin()) return kExitUsage;
    if (!session.connect()) return session.finish(false);
    session.showUnregisteredAnswers(kUnregisteredWaitMs);
    // A person at the terminal decides what a time-out means.
    session.keepOnTimeout();
    reporter.note("connected; type requests (help lists them), quit or end of input to end");
    std::string typed;
    bool going = true;
    while (going && session.waitForInput(inputFd)) {
        char buf[4096];
        ssize_t n = read(inputFd, buf, sizeof buf);
        if (n <= 0) break;
        typed.append(buf, static_cast<size_t>(n));
        size_t eol;
        while (going && (eol = typed.find('\n')) != std::string::npos) {
            std::string line = typed.substr(0, eol);
            typed.erase(0, eol + 1);
            going = playTyped(session, reporter, line);
        }
    }
    return session.finish(true);
}

}  // namespace agentsim
