// The work for one data request: check the filter values, run the group's
// collection command through the wrapper, read its cache file into rows and
// remove the file.
#ifndef GM_PROVIDER_COLLECT_STEP_H
#define GM_PROVIDER_COLLECT_STEP_H

#include "provider/filters.h"
#include "provider/result_codes.h"
#include "util/trace.h"

struct GmCollectRequest {
    const void *handle;     // the request's group handle
    const char *requestID;
    const GmFilterValues *filters;
    const char *cache_home;
    const char *wrapperPath;
};

// Returns GM_RC_SEND_ROWS when the rows given are to be sent, otherwise the
// error code for the agent (provider/result_codes.h).
GmResultCode gm_collect(const GmCollectRequest &request, const ztrace::TraceHandle &trace);

#endif
