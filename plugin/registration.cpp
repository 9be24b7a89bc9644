// The module descriptor and command table the plug-in registers with the
// host, and the build identification entry.
#include "plugin/exports.h"
#include "plugin/host_interface.h"
#include "util/build_id.h"

namespace {

const HostCommand commandTable[] = {{"diagsweep", diagsweep}};
const HostModule moduleDescriptor = {"diagsweep", commandTable, 1};

}  // namespace

extern "C" int cnt1entd(void) { return registerHostModule(&moduleDescriptor, 0); }

ZUN_DEFINE_BUILD_INFO()
