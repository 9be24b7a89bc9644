#include "provider/group_table.h"

#include <string.h>

namespace {

const int epochWidths[] = {256, 256, 12, 5, 5, 5, 50, 50, 50};
const int epochAllWidths[] = {256, 256, 12, 12, 5, 5, 5, 50, 50, 50, 128, 1};
const int packetWidths[] = {1023, 1023, 5, 32, 256, 12, 64, 50, 50, 50, 1023, 256};

static_assert(sizeof epochWidths / sizeof epochWidths[0] == 9, "Epoch columns");
static_assert(sizeof epochAllWidths / sizeof epochAllWidths[0] == 12, "Epoch_All columns");
static_assert(sizeof packetWidths / sizeof packetWidths[0] == 12, "Packet_References columns");

}  // namespace

const GmGroupEntry gm_groups[GM_GROUP_COUNT] = {
    {GM_EPOCH, "Epoch", "myh1", 1, "get_one_epoch", "epochdp", 9, epochWidths, nullptr, 3, 3},
    {GM_EPOCH_ALL, "Epoch_All", "myh2", 1, "get_epoch", "epoch", 12, epochAllWidths, nullptr, 0,
     2},
    {GM_PACKET_REFERENCES, "Packet_References", "myh3", 1, "list_one_pkt", "pktref", 12,
     packetWidths, "1", 4, 4},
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
