// Opening a cache file: the cache directory may be shared, so a link or a
// FIFO in a cache file's place must neither be followed nor stall us.
#ifndef GM_PROVIDER_CACHE_FILE_H
#define GM_PROVIDER_CACHE_FILE_H

// Opens path with flags (O_RDONLY, or O_WRONLY with O_CREAT and O_TRUNC;
// created files get mode 0644), not following a link, close-on-exec and
// without blocking.  Returns the descriptor only for a regular file, else -1.
int gm_open_cache(const char *path, int flags);

#endif
