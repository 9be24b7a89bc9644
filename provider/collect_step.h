// The work for one data request: check the filter values, run the group's
// collection command through the wrapper, read its cache file into rows and
// remove the file.
#ifndef GM_PROVIDER_COLLECT_STEP_H
#define GM_PROVIDER_COLLECT_STEP_H

#include "provider/filters.h"
#include "util/trace.h"

struct GmCollectRequest {
    const void *handle;     // the request's group handle
    const char *requestID;
    const GmFilterValues *filters;
    const char *cache_home;
    const char *wrapperPath;
};

// Returns 0 when the rows given are to be sent, otherwise the error code for
// the agent:
//   1 Epoch or Epoch_All cache missing after the command (or that wrapper
//     killed by a signal)
//   2 Epoch_All row refused or its cache unreadable
//   3 Epoch command failed, row refused or cache unreadable
//   4 Packet_References cache not writable, command failed, row refused or
//     cache unreadable
//   5 cache file name or command line does not fit its buffer
//   6 invalid input: requestID with "/", FAMUUID under 32 characters, empty
//     CONCAT
int gm_collect(const GmCollectRequest &request, const ztrace::TraceHandle &trace);

#endif
