// Reads a file descriptor line by line into a caller's fixed buffer, without
// the heap: a line ends after its LF, and a longer one comes in pieces of
// at most capacity - 1 bytes.
#ifndef GM_PROVIDER_LINE_READER_H
#define GM_PROVIDER_LINE_READER_H

#include <stddef.h>

// One line of a cache file as the reader takes it, terminator included.
constexpr size_t GM_LINE_CAPACITY = 4096;
// Bytes asked of each read: a large cache costs fewer system calls.
constexpr size_t GM_READ_BLOCK_SIZE = 65536;

struct GmLineReader {
    int fd;
    size_t start;  // first unread byte in buffer
    size_t end;    // one past the last read byte
    bool atEnd;
    char buffer[GM_READ_BLOCK_SIZE];
};

void gm_line_reader_init(GmLineReader *reader, int fd);

enum GmReadResult { GM_READ_LINE, GM_READ_END, GM_READ_ERROR };

// Fills line (capacity at least 2) with the next line or piece, terminated.
// *length receives the bytes read, which may include zero bytes.
GmReadResult gm_read_line(GmLineReader *reader, char *line, size_t capacity, size_t *length);

#endif
