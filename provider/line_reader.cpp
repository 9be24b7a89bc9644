/*
 * Hands out a descriptor's bytes as lines through one block buffer. gm_read_line copies from the
 * unread range between start and end and calls refill only when that range is empty, so bytes
 * behind a line stay for the next call. gm_line_reader_init must run first.
 */
#include "provider/line_reader.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

void gm_line_reader_init(GmLineReader *reader, int fd) {
    reader->fd = fd;
    reader->start = 0;
    reader->end = 0;
    reader->atEnd = false;
}

namespace {

// False on a read error; at end of file sets atEnd.
bool refill(GmLineReader *reader) {
    reader->start = 0;
    reader->end = 0;
    for (;;) {
        ssize_t n = read(reader->fd, reader->buffer, sizeof reader->buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) reader->atEnd = true;
        reader->end = static_cast<size_t>(n);
        return true;
    }
}

}  // namespace

GmReadResult gm_read_line(GmLineReader *reader, char *line, size_t capacity, size_t *length) {
    size_t used = 0;
    while (used + 1 < capacity) {
        if (reader->start == reader->end) {
            if (reader->atEnd) break;
            // A piece read before the error is lost with it, as with stdio.
            if (!refill(reader)) return GM_READ_ERROR;
            if (reader->atEnd) break;
        }
        size_t avail = reader->end - reader->start;
        size_t room = capacity - 1 - used;
        // The LF is sought only within what fits: with capacity 8, ten characters and an LF come
        // as 7 bytes, then 4.
        size_t take = avail < room ? avail : room;
        const char *from = reader->buffer + reader->start;
        const void *lf = memchr(from, '\n', take);
        if (lf) take = static_cast<size_t>(static_cast<const char *>(lf) - from) + 1;
        memcpy(line + used, from, take);
        used += take;
        reader->start += take;
        if (lf) break;
    }
    line[used] = '\0';
    *length = used;
    // A last line without LF still counts as a line; the call after it gives GM_READ_END.
    return used > 0 ? GM_READ_LINE : GM_READ_END;
}
