// The host knows the plug-in's interface header, not its code.
#include "plugin/host_interface.h"
#include "tools/cli_host/call_log.h"
#include "plugin/diagsweep.h"
