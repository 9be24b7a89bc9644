// Runs agent_sim as a program, the way a person or a script would, and
// collects its exit status and both output streams.
#ifndef ZUN_TESTS_SUPPORT_SIM_RUNNER_H
#define ZUN_TESTS_SUPPORT_SIM_RUNNER_H

#include <string>
#include <vector>

namespace simtest {

struct SimResult {
    int status = -1;  // exit code of agent_sim, or -1 if it did not exit
    long peakKiB = 0;  // the most memory agent_sim (or a child of its) held
    std::string out;
    std::string err;
    std::vector<std::string> lines() const;  // out, split at line feeds
    // The lines of out that hold part.
    std::vector<std::string> linesWith(const std::string &part) const;
    // The exit status and both streams, for a failure's message.
    std::string describe() const;
};

// Runs: agent_sim OPTIONS... [--script FILE] -- PROVIDER...
// The script goes through a file unless viaStdin, then through standard input.
SimResult runSim(const std::vector<std::string> &options, const std::string &script,
                 const std::vector<std::string> &provider, bool viaStdin = false);

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &text);

}  // namespace simtest

#endif
