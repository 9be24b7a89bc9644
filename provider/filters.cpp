#include "provider/filters.h"

#include <string.h>

#include "provider/bounded_format.h"
#include "provider/group_table.h"

void gm_filters_reset(GmFilterValues *filters) {
    gm_copy_cut(filters->famuuid, sizeof filters->famuuid, "0");
    gm_copy_cut(filters->repuuid, sizeof filters->repuuid, "unknown");
    gm_copy_cut(filters->concat, sizeof filters->concat, "unknown");
}

void gm_filters_take_started(GmFilterValues *filters, const cp_Request *request,
                             const ztrace::TraceHandle &trace) {
    TRACE_UNDER(trace);
    gm_filters_reset(filters);
    int famuuidSeen = 0;
    int concatSeen = 0;
    // A message for Epoch_All (or a handle not ours) only traces its nodes.
    const GmGroupEntry *groupEntry = gm_group_by_handle(request->handle);
    gm_neb_attr_group_e group = groupEntry ? groupEntry->group : GM_EPOCH_ALL;

    for (const cp_RequestInfo *node = request->requestInfo; node; node = node->next) {
        TRACE_DETAIL_MSG("Received datum name=%s with value=%s", ztrace::traceText(node->name),
                         ztrace::traceText(node->value));
        if (node->name == nullptr || node->value == nullptr) continue;
        if (group == GM_EPOCH) {
            if (strcmp(node->name, "FAMUUID") == 0) {
                gm_copy_cut(filters->famuuid, sizeof filters->famuuid, node->value);
                ++famuuidSeen;
            } else if (strcmp(node->name, "REPUUID") == 0) {
                gm_copy_cut(filters->repuuid, sizeof filters->repuuid, node->value);
            }
        } else if (group == GM_PACKET_REFERENCES && strcmp(node->name, "CONCAT") == 0) {
            gm_copy_cut(filters->concat, sizeof filters->concat, node->value);
            ++concatSeen;
        }
    }
    if (group == GM_EPOCH && famuuidSeen == 0) TRACE_ERROR_MSG("Received NO data for Epoch!");
    if (group == GM_PACKET_REFERENCES && concatSeen == 0)
        TRACE_ERROR_MSG("Received NO data for Packet_References!");
}
