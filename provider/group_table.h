// The provider's three attribute groups and everything that differs between
// them: handle, input check, command and arguments, cache file, columns,
// fixed rows and result codes.  The collection step and the cache reader
// read the entry; they do not ask which group it is.
#ifndef GM_PROVIDER_GROUP_TABLE_H
#define GM_PROVIDER_GROUP_TABLE_H

#include <stddef.h>

#include "provider/result_codes.h"

enum gm_neb_attr_group_e {
    GM_EPOCH_ALL = 1,
    GM_EPOCH = 2,
    GM_PACKET_REFERENCES = 3,
};

// Widest column of any group; a field buffer holds this plus a terminator.
constexpr int GM_MAX_COLUMN_WIDTH = 1023;
// Most columns read from one line.
constexpr int GM_MAX_COLUMNS = 12;
// Most values given in one row: the columns and an appended value.
constexpr int GM_MAX_ROW_VALUES = GM_MAX_COLUMNS + 1;
// Shortest FAMUUID value an Epoch request may carry.
constexpr size_t GM_FAMUUID_MIN_LENGTH = 32;

// What a data request's filter values must satisfy before its command runs.
enum GmInputCheck {
    GM_CHECK_NONE,
    GM_CHECK_FAMUUID_LENGTH,   // FAMUUID at least GM_FAMUUID_MIN_LENGTH characters
    GM_CHECK_CONCAT_NOT_EMPTY,
};

// The filter values that request-started messages set.
enum GmFilterValue { GM_FILTER_FAMUUID, GM_FILTER_REPUUID, GM_FILTER_CONCAT };

// A request-started node, named exactly so, that sets a filter value.
struct GmStartedFilter {
    const char *nodeName;
    GmFilterValue value;
    bool expected;  // a message for the group without one gets the group's no-data trace
};

// Most started-message nodes a group takes.
constexpr int GM_MAX_STARTED_FILTERS = 2;

struct GmGroupEntry {
    gm_neb_attr_group_e group;
    const char *name;         // attribute group name, as registered
    const char *handle;       // the handle registered with the group
    int version;
    GmInputCheck inputCheck;
    const char *commandWord;  // first argument given to the wrapper
    bool uuidArguments;       // FAMUUID and REPUUID follow the requestID
    const char *cacheStem;    // cache file: <cache_home><stem><requestID>.log
    bool concatPreWrite;      // the CONCAT value is written into the cache before the command
    int columns;              // columns read from a line
    const int *widths;        // width of each column, in column order
    const char *extraValue;   // appended to every row read, or null
    // Result for a non-zero exit code; GM_RC_SEND_ROWS when no exit code is
    // an error and the cache is read whatever the command returned.
    GmResultCode failedExitCode;
    // Exit code 1 means "no data": this fixed row is sent instead of the
    // cache; null when 1 is an exit code like any other.
    const char *const *statusRow;
    GmResultCode refusedRowCode;  // result when a row is refused
    const char *refusedRowTrace;  // traced when a row is refused
    // Sent when the cache cannot be opened after the command; null when that
    // is GM_RC_CACHE_MISSING.
    const char *const *missingCacheRow;
    // The nodes of a request-started message for the group that set filter
    // values (the rest are only traced), and the trace when none of the
    // expected ones came, or null.
    GmStartedFilter startedFilters[GM_MAX_STARTED_FILTERS];
    int startedFilterCount;
    const char *noDataTrace;
};

// The groups in registration order.
constexpr int GM_GROUP_COUNT = 3;
extern const GmGroupEntry gm_groups[GM_GROUP_COUNT];

// The group whose handle has the same text, or null.
const GmGroupEntry *gm_group_by_handle(const void *handle);
const GmGroupEntry *gm_group_by_id(gm_neb_attr_group_e group);

// Values in each row given for the group: its columns and the extra value.
int gm_row_value_count(const GmGroupEntry &entry);

#endif
