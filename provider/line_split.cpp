#include "provider/line_split.h"

#include <string.h>

namespace {

void copyCut(char *to, const char *from, size_t length, int width) {
    size_t n = length < static_cast<size_t>(width) ? length : static_cast<size_t>(width);
    memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

// One pass: a cursor walks the line field by field, so a line costs its
// length, not its length times its fields.
bool gm_split_line(char *line, const int *widths, int columns, GmRow *row) {
    int fields = 0;
    char *rest = line;
    for (int j = 0; j < columns - 1; ++j) {
        char *semicolon = strchr(rest, ';');
        if (semicolon == nullptr) {
            row->fields[j][0] = '\0';
            continue;
        }
        copyCut(row->fields[j], rest, static_cast<size_t>(semicolon - rest), widths[j]);
        rest = semicolon + 1;
        ++fields;
    }
    if (fields == 0) return false;

    char *out = rest;
    for (const char *in = rest; *in; ++in)
        if (*in != '\r' && *in != '\n') *out++ = *in;
    *out = '\0';
    copyCut(row->fields[columns - 1], rest, static_cast<size_t>(out - rest), widths[columns - 1]);
    return true;
}
