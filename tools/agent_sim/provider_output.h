// The provider's own standard output and error, captured through a pipe so
// that a provider writing without end cannot bury what the simulator says:
// the first lines are shown live, the rest are counted, their first and
// last line kept.  A limit of 0 shows every line.
#ifndef ZUN_AGENT_PROVIDER_OUTPUT_H
#define ZUN_AGENT_PROVIDER_OUTPUT_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "tools/agent_sim/report.h"

namespace agentsim {

class ProviderOutput {
public:
    ProviderOutput(FILE *live, size_t limit) : live_(live), limit_(limit) {}
    ~ProviderOutput();
    ProviderOutput(const ProviderOutput &) = delete;
    ProviderOutput &operator=(const ProviderOutput &) = delete;

    // The pipe; writeFd() goes to the provider, readFd() is polled.
    bool open(std::string &error);
    int readFd() const { return pipe_[0]; }
    int writeFd() const { return pipe_[1]; }
    // Once the provider has it: our copy of the write end is closed.
    void closeWriteEnd();
    // Takes what is in the pipe now; false once it is at its end.
    bool readAvailable();
    // Reads to the end (the provider is gone) and says what was held back.
    const HeldBack &finish();
    const HeldBack &heldBack() const { return held_; }

private:
    FILE *live_;
    size_t limit_;
    int pipe_[2] = {-1, -1};
    size_t shown_ = 0;
    std::string partial_;
    HeldBack held_;

    void takeLine(const std::string &line);
};

}  // namespace agentsim

#endif
