// A fixed battery of agent behaviours played against any provider, for
// provider authors: each check is a session of its own against a freshly
// started provider, judged by the simulator's usual checks and a few of its
// own.  The groups come from the provider's own registration.
#ifndef ZUN_AGENT_CONFORMANCE_H
#define ZUN_AGENT_CONFORMANCE_H

#include <cstdio>

#include "tools/agent_sim/options.h"

namespace agentsim {

// Prints one line per check and a summary to out; returns kExitOk when all
// pass, kExitViolation when one fails, kExitUsage when the provider cannot
// be started.
int runConformance(const Options &options, FILE *out);

}  // namespace agentsim

#endif
