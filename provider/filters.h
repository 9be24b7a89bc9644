// The filter values that request-started messages carry and later data
// requests of every group read.
#ifndef GM_PROVIDER_FILTERS_H
#define GM_PROVIDER_FILTERS_H

#include "util/trace.h"
#include "zun/cp.h"

struct GmFilterValues {
    char famuuid[51];
    char repuuid[51];
    char concat[1024];
};

// FAMUUID "0", REPUUID "unknown", CONCAT "unknown".
void gm_filters_reset(GmFilterValues *filters);

// A request-started message: every message resets all three values; then
// the nodes that the group's table entry names (Epoch: FAMUUID and REPUUID,
// Packet_References: CONCAT, compared exactly) set them, the last node
// winning.
void gm_filters_take_started(GmFilterValues *filters, const cp_Request *request,
                             const ztrace::TraceHandle &trace);

#endif
