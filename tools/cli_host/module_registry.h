// The commands that loaded plug-ins registered, found by name.
#ifndef ZUN_HOST_MODULE_REGISTRY_H
#define ZUN_HOST_MODULE_REGISTRY_H

#include "plugin/host_interface.h"

namespace host {

// The command registered under name, or null.
const HostCommand *findCommand(const char *name);

}  // namespace host

#endif
