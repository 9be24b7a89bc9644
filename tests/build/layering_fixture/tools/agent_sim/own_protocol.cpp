// The simulator speaks the protocol with its own code.
#include "tools/agent_sim/checker.h"
#include "util/build_id.h"
#include "provider_client/cp_request.h"
