// The tap: stands in for a provider's command between a real agent and the
// provider.  It reads the agent's CP_PORT, listens on a loopback port of its
// own, starts the provider with CP_PORT pointing there and passes every byte
// on unchanged both ways, while it shows each message (direction, time,
// request id) and runs the simulator's checks on the provider's side.  A
// close on one side is passed on to the other; the exit status is the
// provider's.
#ifndef ZUN_AGENT_TAP_H
#define ZUN_AGENT_TAP_H

#include "tools/agent_sim/options.h"
#include "tools/agent_sim/recorder.h"

namespace agentsim {

int runTap(const Options &options, Recorder &recorder);

}  // namespace agentsim

#endif
