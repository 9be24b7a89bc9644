/*
 * Opens a path, then tests the open descriptor rather than the name, so the file checked is the
 * file returned.
 */
#include "provider/cache_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int gm_open_cache(const char *path, int flags) {
    int fd = open(path, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}
