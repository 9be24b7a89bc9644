/*
 * Keeps the current filter values: a started message first puts back the defaults, then copies in
 * the nodes that the group's table entry names. The entry pairs a node name with a filter value,
 * and slotFor turns that into a buffer and its capacity. A value too long for its buffer is cut,
 * not refused.
 */
#include "provider/filters.h"

#include <string.h>

#include "provider/bounded_format.h"
#include "provider/group_table.h"

void gm_filters_reset(GmFilterValues *filters) {
    gm_copy_cut(filters->famuuid, sizeof filters->famuuid, "0");
    gm_copy_cut(filters->repuuid, sizeof filters->repuuid, "unknown");
    gm_copy_cut(filters->concat, sizeof filters->concat, "unknown");
}

namespace {

// The buffer a filter value is kept in, with its capacity.
char *slotFor(GmFilterValues *filters, GmFilterValue value, size_t *capacity) {
    switch (value) {
    case GM_FILTER_FAMUUID: *capacity = sizeof filters->famuuid; return filters->famuuid;
    case GM_FILTER_REPUUID: *capacity = sizeof filters->repuuid; return filters->repuuid;
    case GM_FILTER_CONCAT: *capacity = sizeof filters->concat; return filters->concat;
    }
    *capacity = 0;
    return nullptr;
}

}  // namespace

void gm_filters_take_started(GmFilterValues *filters, const cp_Request *request,
                             const ztrace::TraceHandle &trace) {
    TRACE_UNDER(trace);
    // The reset comes before the handle is looked up, so a message with an unknown handle also
    // drops the values of an earlier one.
    gm_filters_reset(filters);
    // A handle not ours only traces its nodes, as Epoch_All does.
    const GmGroupEntry *groupEntry = gm_group_by_handle(request->handle);
    const int filterCount = groupEntry ? groupEntry->startedFilterCount : 0;
    int expectedSeen = 0;

    for (const cp_RequestInfo *node = request->requestInfo; node; node = node->next) {
        TRACE_DETAIL_MSG("Received datum name=%s with value=%s", ztrace::traceText(node->name),
                         ztrace::traceText(node->value));
        // A node without a value is traced but sets nothing and does not count as expected.
        if (node->name == nullptr || node->value == nullptr) continue;
        for (int i = 0; i < filterCount; ++i) {
            const GmStartedFilter &filter = groupEntry->startedFilters[i];
            if (strcmp(node->name, filter.nodeName) != 0) continue;
            size_t capacity = 0;
            char *slot = slotFor(filters, filter.value, &capacity);
            // famuuid holds 51 bytes, so a value of 60 characters keeps its first 50.
            if (slot) gm_copy_cut(slot, capacity, node->value);
            if (filter.expected) ++expectedSeen;
        }
    }
    // For Epoch, a message with REPUUID alone stores that value yet leaves the count at 0, so the
    // trace is still written.
    if (groupEntry && groupEntry->noDataTrace && expectedSeen == 0)
        TRACE_ERROR_MSG("%s", groupEntry->noDataTrace);
}
