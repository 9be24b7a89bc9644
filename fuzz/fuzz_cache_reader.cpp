// Arbitrary cache file content through the cache reader, for each group,
// with a row sink that refuses some rows.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "provider/cache_reader.h"

namespace {

uint8_t refuseMask = 0;
int rowNumber = 0;

}  // namespace

extern "C" int cp_SetAttributeValues(const char *const *values, int count, const char *id) {
    // Every value must be a terminated text within its column's width.
    size_t total = strlen(id);
    for (int i = 0; i < count; ++i) total += strlen(values[i]);
    if (total > 12 * 1024) __builtin_trap();
    return (refuseMask >> (rowNumber++ & 7)) & 1 ? -10 : 0;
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
    const GmGroupSpec *groupEntry = gm_group_by_id(group);
    bool opened = false;
    setValsFromCache("fuzz", path, groupEntry->widths, groupEntry->columns, group, false, &opened);
    unlink(path);
    return 0;
}
