// How a provider process ended: its exit code, or the signal that ended it
// (with whether it left a core, and whether the simulator sent it).
#ifndef ZUN_AGENT_PROVIDER_END_H
#define ZUN_AGENT_PROVIDER_END_H

#include <string>

namespace agentsim {

struct ProviderEnd {
    int status = 0;  // the exit code, or 128 + the signal's number
    int signal = 0;  // 0: it exited
    bool coreDumped = false;
    bool killedByUs = false;  // at a time limit, or when we were done with it
};

// "SIGSEGV"; "signal N" for one without a name here.
std::string signalName(int signal);
// "exited with status 3", "killed by SIGSEGV (core dumped)".
std::string endText(const ProviderEnd &end);

}  // namespace agentsim

#endif
