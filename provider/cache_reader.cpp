#include "provider/cache_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include "provider/cache_file.h"
#include "provider/line_reader.h"
#include "provider/line_split.h"
#include "zun/cp.h"
#include "util/trace.h"

namespace {

const char *const emptyStatusRow[GM_MAX_COLUMNS + 1] = {"", "", "", "", "", "", "", "", "", "",
                                                        "", "2", nullptr};
const char *const missingCacheRow[GM_MAX_COLUMNS + 1] = {"", "", "", "", "", "", "", "", "", "",
                                                         "", "", "2"};

}  // namespace

int setValsFromCache(const char *requestID, const char *path, const int *widths, int columns,
                     gm_neb_attr_group_e group, bool statusRow, bool *cacheOpened) {
    TRACE_FUNCTION("pw_client::setValsFromCache");
    int result = 0;
    const GmGroupEntry *groupEntry = gm_group_by_id(group);

    if (statusRow) {
        if (group != GM_EPOCH_ALL) TRACE_RETURN(5);
        if (cp_SetAttributeValues(emptyStatusRow, 12, requestID) != 0) {
            result = 2;
            TRACE_ERROR_MSG("Error setting attribute Epoch_All values");
        }
        TRACE_RETURN(result);
    }
    if (groupEntry == nullptr || columns < 1 || columns > GM_MAX_COLUMNS) TRACE_RETURN(5);

    int fd = gm_open_cache(path, O_RDONLY);
    if (fd < 0) {
        if (group == GM_PACKET_REFERENCES) {
            TRACE_DETAIL_MSG("Cache %s not found", path);
            if (cp_SetAttributeValues(missingCacheRow, 13, requestID) != 0) {
                result = 4;
                TRACE_DETAIL_MSG("Error setting Pkt_Refs attribute values");
            }
            TRACE_RETURN(result);
        }
        TRACE_ERROR_MSG("Cache %s not found", path);
        TRACE_RETURN(1);
    }
    *cacheOpened = true;
    TRACE_DETAIL_MSG("Parsing cache %s", path);

    static GmLineReader reader;
    static GmRow row;
    static char line[4096];
    const char *values[GM_MAX_COLUMNS + 1];
    for (int j = 0; j < columns; ++j) values[j] = row.fields[j];
    int count = columns;
    if (groupEntry->extraValue) values[count++] = groupEntry->extraValue;

    gm_line_reader_init(&reader, fd);
    size_t length = 0;
    GmReadResult got;
    while ((got = gm_read_line(&reader, line, sizeof line, &length)) == GM_READ_LINE) {
        TRACE_DETAIL_MSG("Parsing line %s", line);
        if (!gm_split_line(line, widths, columns, &row)) continue;
        if (cp_SetAttributeValues(values, count, requestID) == 0) continue;
        // The library may have lost the rows given before with its buffer,
        // so no later row can make the answer whole: it is the group's code,
        // and reading on would only fill the buffer for nothing.
        result = groupEntry->refusedRowCode;
        switch (group) {
        case GM_EPOCH: TRACE_ERROR_MSG("Error setting Epoch attribute values"); break;
        case GM_EPOCH_ALL: TRACE_ERROR_MSG("Error setting attribute Epoch_All values"); break;
        case GM_PACKET_REFERENCES: TRACE_ERROR_MSG("Error setting Pkt_Refs attribute values"); break;
        }
        break;
    }
    if (result != 0) {
        // Decided by the refused row.
    } else if (got == GM_READ_END) {
        TRACE_DETAIL_MSG("Cache file was read successfully");
    } else {
        TRACE_ERROR_MSG("I/O error while feof(%s)", path);
        // A file that could not be read whole is not a complete answer.
        result = groupEntry->refusedRowCode;
    }
    close(fd);
    TRACE_RETURN(result);
}
