// A fixed battery of agent behaviours played against any provider, for
// provider authors: each check is a session of its own against a freshly
// started provider, judged by the simulator's usual checks and a few of its
// own.  The groups come from the provider's own registration.  A client of
// the session, as the interactive shell is.
#ifndef ZUN_AGENT_CONFORMANCE_H
#define ZUN_AGENT_CONFORMANCE_H

#include "tools/agent_sim/options.h"
#include "tools/agent_sim/recorder.h"
#include "tools/agent_sim/report.h"

namespace agentsim {

// Reports one line per check and a summary; returns kExitOk when all pass,
// kExitViolation when one fails, kExitUsage when the provider cannot be
// started.  The recorder, when it records, gets each check's session.
int runConformance(const Options &options, Reporter &out, Recorder &recorder);

}  // namespace agentsim

#endif
