#include "provider/line_split.h"

#include <string.h>

#include "provider/slide_tail.h"

namespace {

void copyCut(char *to, const char *from, size_t length, int width) {
    size_t n = length < static_cast<size_t>(width) ? length : static_cast<size_t>(width);
    memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

bool gm_split_line(char *line, const int *widths, int columns, GmRow *row) {
    int fields = 0;
    for (int j = 0; j < columns - 1; ++j) {
        char *semicolon = strchr(line, ';');
        if (semicolon == nullptr) {
            row->fields[j][0] = '\0';
            continue;
        }
        size_t length = static_cast<size_t>(semicolon - line);
        copyCut(row->fields[j], line, length, widths[j]);
        gm_slide_tail(line, static_cast<unsigned>(length + 1), -static_cast<long>(length + 1));
        ++fields;
    }
    if (fields == 0) return false;

    char *out = line;
    for (const char *in = line; *in; ++in)
        if (*in != '\r' && *in != '\n') *out++ = *in;
    *out = '\0';
    copyCut(row->fields[columns - 1], line, static_cast<size_t>(out - line), widths[columns - 1]);
    return true;
}
