#include "provider/group_table.h"

#include <string.h>

namespace {

const int epochWidths[] = {256, 256, 12, 5, 5, 5, 50, 50, 50};
const int epochAllWidths[] = {256, 256, 12, 12, 5, 5, 5, 50, 50, 50, 128, 1};
const int packetWidths[] = {1023, 1023, 5, 32, 256, 12, 64, 50, 50, 50, 1023, 256};

static_assert(sizeof epochWidths / sizeof epochWidths[0] == 9, "Epoch columns");
static_assert(sizeof epochAllWidths / sizeof epochAllWidths[0] == 12, "Epoch_All columns");
static_assert(sizeof packetWidths / sizeof packetWidths[0] == 12, "Packet_References columns");

// Eleven empty values, then "2".
const char *const epochAllStatusRow[12] = {"", "", "", "", "", "", "", "", "", "", "", "2"};
// Twelve empty columns, then "2" where rows read carry "1".
const char *const packetMissingCacheRow[13] = {"", "", "", "", "", "", "", "", "", "", "", "", "2"};

}  // namespace

const GmGroupEntry gm_groups[GM_GROUP_COUNT] = {
    {GM_EPOCH, "Epoch", "myh1", 1, GM_CHECK_FAMUUID_LENGTH, "get_one_epoch", true, "epochdp", false,
     9, epochWidths, nullptr, GM_RC_EPOCH_FAILED, nullptr, GM_RC_EPOCH_FAILED,
     "Error setting Epoch attribute values", nullptr,
     {{"FAMUUID", GM_FILTER_FAMUUID, true}, {"REPUUID", GM_FILTER_REPUUID, false}}, 2,
     "Received NO data for Epoch!"},
    {GM_EPOCH_ALL, "Epoch_All", "myh2", 1, GM_CHECK_NONE, "get_epoch", false, "epoch", false, 12,
     epochAllWidths, nullptr, GM_RC_SEND_ROWS, epochAllStatusRow, GM_RC_EPOCH_ALL_FAILED,
     "Error setting attribute Epoch_All values", nullptr, {}, 0, nullptr},
    {GM_PACKET_REFERENCES, "Packet_References", "myh3", 1, GM_CHECK_CONCAT_NOT_EMPTY, "list_one_pkt",
     false, "pktref", true, 12, packetWidths, "1", GM_RC_PACKET_REFERENCES_FAILED, nullptr,
     GM_RC_PACKET_REFERENCES_FAILED, "Error setting Pkt_Refs attribute values", packetMissingCacheRow,
     {{"CONCAT", GM_FILTER_CONCAT, true}}, 1, "Received NO data for Packet_References!"},
};

const GmGroupEntry *gm_group_by_handle(const void *handle) {
    if (handle == nullptr) return nullptr;
    for (const GmGroupEntry &g : gm_groups)
        if (strcmp(static_cast<const char *>(handle), g.handle) == 0) return &g;
    return nullptr;
}

const GmGroupEntry *gm_group_by_id(gm_neb_attr_group_e group) {
    for (const GmGroupEntry &g : gm_groups)
        if (g.group == group) return &g;
    return nullptr;
}

int gm_row_value_count(const GmGroupEntry &entry) {
    return entry.columns + (entry.extraValue ? 1 : 0);
}
