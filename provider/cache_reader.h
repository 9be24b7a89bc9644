// Reads one cache file into rows for the client library, or gives a group's
// fixed status row.
#ifndef GM_PROVIDER_CACHE_READER_H
#define GM_PROVIDER_CACHE_READER_H

#include "provider/group_table.h"

// Returns GM_RC_SEND_ROWS when every row given was taken (or none was),
// GM_RC_CACHE_MISSING when the cache cannot be opened and the group has no
// missing-cache row, the group's refused-row code when any row was refused
// (nothing is read after it) or the file could not be read, and
// GM_RC_NOT_FORMED for status-row mode in a group without a status row.
// *cacheOpened (when not null) becomes true once the file is open.  Only
// regular files are read, and symbolic links are not followed.
int setValsFromCache(const char *requestID, const char *path, const int *widths, int columns,
                     gm_neb_attr_group_e group, bool statusRow, bool *cacheOpened);

#endif
