/*
 * Holds the constant data that sets the attribute groups apart, with lookups by handle text and by
 * id. Both lookups walk the array and return a pointer into it, which stays valid for the whole
 * run and is not the caller's to free. The parts of an entry depend on one another: its columns,
 * widths, extra value and fixed rows must agree in length, and gm_row_value_count gives the length
 * of a complete row.
 */
#include "provider/group_table.h"

#include <string.h>

namespace {

// The line splitter gets this array with the entry's columns as its count, so the two must change
// together.
const int epochWidths[] = {256, 256, 12, 5, 5, 5, 50, 50, 50};
// The last column is one character wide; epochAllStatusRow puts its "2" in that same position.
const int epochAllWidths[] = {256, 256, 12, 12, 5, 5, 5, 50, 50, 50, 128, 1};
// These cover the 12 columns read from a line. The thirteenth value of a row is the entry's
// extraValue, which has no width here. 1023 equals GM_MAX_COLUMN_WIDTH, so a wider column needs
// that constant raised too.
const int packetWidths[] = {1023, 1023, 5, 32, 256, 12, 64, 50, 50, 50, 1023, 256};

// A width added or dropped by mistake stops the build here. The numbers are literals, so a
// deliberate change must also be made in the entry's columns, and more than 12 needs a larger
// GM_MAX_COLUMNS.
static_assert(sizeof epochWidths / sizeof epochWidths[0] == 9, "Epoch columns");
static_assert(sizeof epochAllWidths / sizeof epochAllWidths[0] == 12, "Epoch_All columns");
static_assert(sizeof packetWidths / sizeof packetWidths[0] == 12, "Packet_References columns");

// Eleven empty values, then "2".
const char *const epochAllStatusRow[12] = {"", "", "", "", "", "", "", "", "", "", "", "2"};
// Twelve empty columns, then "2" where rows read carry "1".
const char *const packetMissingCacheRow[13] = {"", "", "", "", "", "", "", "", "", "", "", "", "2"};

}  // namespace

// One value a line, in the order of GmGroupEntry's members.
const GmGroupEntry gm_groups[GM_GROUP_COUNT] = {
    {GM_EPOCH,
     "Epoch",                               // name
     "myh1",                                // handle
     1,                                     // version
     GM_CHECK_FAMUUID_LENGTH,               // inputCheck
     "get_one_epoch",                       // commandWord
     true,                                  // uuidArguments
     "epochdp",                             // cacheStem
     false,                                 // concatPreWrite
     9,                                     // columns
     epochWidths,                           // widths
     nullptr,                               // extraValue
     GM_RC_EPOCH_FAILED,                    // failedExitCode
     nullptr,                               // statusRow
     GM_RC_EPOCH_FAILED,                    // refusedRowCode
     "Error setting Epoch attribute values",  // refusedRowTrace
     nullptr,                               // missingCacheRow
     {{"FAMUUID", GM_FILTER_FAMUUID, true}, {"REPUUID", GM_FILTER_REPUUID, false}},
     2,                                     // startedFilterCount
     "Received NO data for Epoch!"},        // noDataTrace
    {GM_EPOCH_ALL,
     "Epoch_All",                           // name
     "myh2",                                // handle
     1,                                     // version
     GM_CHECK_NONE,                         // inputCheck
     "get_epoch",                           // commandWord
     false,                                 // uuidArguments
     "epoch",                               // cacheStem
     false,                                 // concatPreWrite
     12,                                    // columns
     epochAllWidths,                        // widths
     nullptr,                               // extraValue
     GM_RC_SEND_ROWS,                       // failedExitCode
     epochAllStatusRow,                     // statusRow
     GM_RC_EPOCH_ALL_FAILED,                // refusedRowCode
     "Error setting attribute Epoch_All values",  // refusedRowTrace
     nullptr,                               // missingCacheRow
     {},                                    // startedFilters
     0,                                     // startedFilterCount
     nullptr},                              // noDataTrace
    {GM_PACKET_REFERENCES,
     "Packet_References",                   // name
     "myh3",                                // handle
     1,                                     // version
     GM_CHECK_CONCAT_NOT_EMPTY,             // inputCheck
     "list_one_pkt",                        // commandWord
     false,                                 // uuidArguments
     "pktref",                              // cacheStem
     true,                                  // concatPreWrite
     12,                                    // columns
     packetWidths,                          // widths
     "1",                                   // extraValue
     GM_RC_PACKET_REFERENCES_FAILED,        // failedExitCode
     nullptr,                               // statusRow
     GM_RC_PACKET_REFERENCES_FAILED,        // refusedRowCode
     "Error setting Pkt_Refs attribute values",  // refusedRowTrace
     packetMissingCacheRow,                 // missingCacheRow
     {{"CONCAT", GM_FILTER_CONCAT, true}},  // startedFilters
     1,                                     // startedFilterCount
     "Received NO data for Packet_References!"},  // noDataTrace
};

// Compares the text and not the address, so the handle must point to a zero-terminated string but
// need not be the registered pointer. The first match wins, so handles must stay distinct.
const GmGroupEntry *gm_group_by_handle(const void *handle) {
    // strcmp cannot take null; a request without a handle is answered like one with an unknown
    // handle.
    if (handle == nullptr) return nullptr;
    for (const GmGroupEntry &g : gm_groups)
        if (strcmp(static_cast<const char *>(handle), g.handle) == 0) return &g;
    return nullptr;
}

// Searches by the group member because the enum values do not follow the array order: GM_EPOCH is
// 2 but stands at index 0.
const GmGroupEntry *gm_group_by_id(gm_neb_attr_group_e group) {
    for (const GmGroupEntry &g : gm_groups)
        if (g.group == group) return &g;
    return nullptr;
}

// Gives 9 for Epoch, 12 for Epoch_All and 12 + 1 = 13 for Packet_References. The cache reader
// passes this count with the fixed rows as well, so epochAllStatusRow must hold 12 values and
// packetMissingCacheRow 13.
int gm_row_value_count(const GmGroupEntry &entry) {
    return entry.columns + (entry.extraValue ? 1 : 0);
}
