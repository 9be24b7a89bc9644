// The interactive shell: a client of the session that starts the provider
// first, then plays each line as it is typed, until "quit" or the end of
// input (which closes the connection).
#ifndef ZUN_AGENT_INTERACTIVE_H
#define ZUN_AGENT_INTERACTIVE_H

#include "tools/agent_sim/session.h"

namespace agentsim {

// Returns the simulator's exit status.
int runInteractive(Session &session, Reporter &reporter, int inputFd);

}  // namespace agentsim

#endif
