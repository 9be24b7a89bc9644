#include "provider/cache_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include "provider/cache_file.h"
#include "provider/line_reader.h"
#include "provider/line_split.h"
#include "zun/cp.h"
#include "util/trace.h"

int setValsFromCache(const char *requestID, const char *path, const int *widths, int columns,
                     gm_neb_attr_group_e group, bool statusRow, bool *cacheOpened) {
    TRACE_FUNCTION("pw_client::setValsFromCache");
    const GmGroupEntry *groupEntry = gm_group_by_id(group);
    if (groupEntry == nullptr) TRACE_RETURN(GM_RC_NOT_FORMED);
    const int valueCount = gm_row_value_count(*groupEntry);

    if (statusRow) {
        if (groupEntry->statusRow == nullptr) TRACE_RETURN(GM_RC_NOT_FORMED);
        if (cp_SetAttributeValues(groupEntry->statusRow, valueCount, requestID) == 0)
            TRACE_RETURN(GM_RC_SEND_ROWS);
        TRACE_ERROR_MSG("%s", groupEntry->refusedRowTrace);
        TRACE_RETURN(groupEntry->refusedRowCode);
    }
    if (columns < 1 || columns > GM_MAX_COLUMNS) TRACE_RETURN(GM_RC_NOT_FORMED);

    int fd = gm_open_cache(path, O_RDONLY);
    if (fd < 0) {
        if (groupEntry->missingCacheRow == nullptr) {
            TRACE_ERROR_MSG("Cache %s not found", path);
            TRACE_RETURN(GM_RC_CACHE_MISSING);
        }
        // A group that has a row for it expects a missing cache.
        TRACE_DETAIL_MSG("Cache %s not found", path);
        if (cp_SetAttributeValues(groupEntry->missingCacheRow, valueCount, requestID) == 0)
            TRACE_RETURN(GM_RC_SEND_ROWS);
        TRACE_DETAIL_MSG("%s", groupEntry->refusedRowTrace);
        TRACE_RETURN(groupEntry->refusedRowCode);
    }
    if (cacheOpened) *cacheOpened = true;
    TRACE_DETAIL_MSG("Parsing cache %s", path);

    static GmLineReader reader;
    static char line[GM_LINE_CAPACITY];
    // The columns point into the line.
    const char *values[GM_MAX_ROW_VALUES];
    if (groupEntry->extraValue) values[columns] = groupEntry->extraValue;

    int result = GM_RC_SEND_ROWS;
    gm_line_reader_init(&reader, fd);
    size_t length = 0;
    GmReadResult got;
    while ((got = gm_read_line(&reader, line, sizeof line, &length)) == GM_READ_LINE) {
        TRACE_DETAIL_MSG("Parsing line %s", line);
        if (!gm_split_line_in_place(line, widths, columns, values)) continue;
        if (cp_SetAttributeValues(values, valueCount, requestID) == 0) continue;
        // The library may have lost the rows given before with its buffer,
        // so no later row can make the answer whole: it is the group's code,
        // and reading on would only fill the buffer for nothing.
        result = groupEntry->refusedRowCode;
        TRACE_ERROR_MSG("%s", groupEntry->refusedRowTrace);
        break;
    }
    // A refused row has decided the answer already.
    if (result == GM_RC_SEND_ROWS && got == GM_READ_END) {
        TRACE_DETAIL_MSG("Cache file was read successfully");
    } else if (result == GM_RC_SEND_ROWS) {
        TRACE_ERROR_MSG("I/O error while feof(%s)", path);
        // A file that could not be read whole is not a complete answer.
        result = groupEntry->refusedRowCode;
    }
    close(fd);
    TRACE_RETURN(result);
}
