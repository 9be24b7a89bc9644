// The provider's three attribute groups and everything that differs between
// them: handle, command word, cache file name, columns and result codes.
#ifndef GM_PROVIDER_GROUP_TABLE_H
#define GM_PROVIDER_GROUP_TABLE_H

enum gm_neb_attr_group_e {
    GM_EPOCH_ALL = 1,
    GM_EPOCH = 2,
    GM_PACKET_REFERENCES = 3,
};

// Widest column of any group; a field buffer holds this plus a terminator.
constexpr int GM_MAX_COLUMN_WIDTH = 1023;
// Most columns read from one line.
constexpr int GM_MAX_COLUMNS = 12;

struct GmGroupEntry {
    gm_neb_attr_group_e group;
    const char *name;         // attribute group name, as registered
    const char *handle;       // the handle registered with the group
    int version;
    const char *commandWord;  // first argument given to the wrapper
    const char *cacheStem;    // cache file: <cache_home><stem><requestID>.log
    int columns;              // columns read from a line
    const int *widths;        // width of each column, in column order
    const char *extraValue;   // appended to every row read, or null
    int failedExitCode;       // result for a non-zero exit code; 0: none
    int refusedRowCode;       // result when a row is refused
};

// The groups in registration order.
constexpr int GM_GROUP_COUNT = 3;
extern const GmGroupEntry gm_groups[GM_GROUP_COUNT];

// The group whose handle has the same text, or null.
const GmGroupEntry *gm_group_by_handle(const void *handle);
const GmGroupEntry *gm_group_by_id(gm_neb_attr_group_e group);

#endif
