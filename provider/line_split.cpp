#include "provider/line_split.h"

#include <string.h>

namespace {

const char kEmpty[] = "";

// Ends the field at its width, or where it ends.
const char *cutInPlace(char *from, size_t length, int width) {
    size_t n = length < static_cast<size_t>(width) ? length : static_cast<size_t>(width);
    from[n] = '\0';
    return from;
}

}  // namespace

// One pass: a cursor walks the line field by field, so a line costs its
// length, not its length times its fields.  Each cut is made after the
// separator behind it has been found, so no later search sees it.
bool gm_split_line_in_place(char *line, const int *widths, int columns, const char **values) {
    int fields = 0;
    char *rest = line;
    for (int j = 0; j < columns - 1; ++j) {
        char *semicolon = strchr(rest, ';');
        if (semicolon == nullptr) {
            values[j] = kEmpty;
            continue;
        }
        char *field = rest;
        rest = semicolon + 1;
        values[j] = cutInPlace(field, static_cast<size_t>(semicolon - field), widths[j]);
        ++fields;
    }
    if (fields == 0) return false;

    char *out = rest;
    for (const char *in = rest; *in; ++in)
        if (*in != '\r' && *in != '\n') *out++ = *in;
    *out = '\0';
    values[columns - 1] = cutInPlace(rest, static_cast<size_t>(out - rest), widths[columns - 1]);
    return true;
}

bool gm_split_line(char *line, const int *widths, int columns, GmRow *row) {
    const char *values[GM_MAX_COLUMNS];
    bool gave = gm_split_line_in_place(line, widths, columns, values);
    // A line without a field empties all columns but the last.
    int copied = gave ? columns : columns - 1;
    for (int j = 0; j < copied; ++j) memcpy(row->fields[j], values[j], strlen(values[j]) + 1);
    return gave;
}
