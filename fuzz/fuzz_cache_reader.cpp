// Arbitrary cache file content through the cache reader, for each group,
// with a row sink that refuses some rows.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "fuzz/trace_setting.h"
#include "provider/cache_reader.h"

namespace {

uint8_t refuseMask = 0;
int rowNumber = 0;
const GmGroupEntry *groupEntry = nullptr;

}  // namespace

extern "C" int cp_SetAttributeValues(char *const *values, int count, const char *id) {
    // A row has the group's value count, and every value is a terminated
    // text within its column's width.
    int expected = groupEntry->columns + (groupEntry->extraValue ? 1 : 0);
    if (count != expected || strcmp(id, "fuzz") != 0) __builtin_trap();
    for (int i = 0; i < groupEntry->columns; ++i)
        if (strnlen(values[i], GM_MAX_COLUMN_WIDTH + 1) > static_cast<size_t>(groupEntry->widths[i]))
            __builtin_trap();
    if (groupEntry->extraValue && strcmp(values[count - 1], groupEntry->extraValue) != 0) __builtin_trap();
    return (refuseMask >> (rowNumber++ & 7)) & 1 ? -10 : 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzTraceSetting();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    static char path[64];
    if (path[0] == '\0') snprintf(path, sizeof path, "/tmp/fuzz_cache_reader.%d", (int)getpid());
    const gm_neb_attr_group_e groups[] = {GM_EPOCH_ALL, GM_EPOCH, GM_PACKET_REFERENCES};
    gm_neb_attr_group_e group = groups[data[0] % 3];
    refuseMask = data[1];
    rowNumber = 0;

    FILE *f = fopen(path, "wb");
    if (!f) return 0;
    fwrite(data + 2, 1, size - 2, f);
    fclose(f);
    groupEntry = gm_group_by_id(group);
    bool opened = false;
    setValsFromCache("fuzz", path, groupEntry->widths, groupEntry->columns, group, false, &opened);
    unlink(path);
    return 0;
}
