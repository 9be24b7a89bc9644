// Splits one cache file line into the columns of a row.
#ifndef GM_PROVIDER_LINE_SPLIT_H
#define GM_PROVIDER_LINE_SPLIT_H

#include "provider/group_table.h"

struct GmRow {
    char fields[GM_MAX_COLUMNS][GM_MAX_COLUMN_WIDTH + 1];
};

// Columns 1 to columns-1 each take the text in front of the next ";" (cut to
// its width) when there is one, and are empty otherwise; the last column
// takes the rest of the line without CR and LF, cut to its width.  The
// values point into line, which the cuts consume.  Returns false, giving no
// row, when the line holds no ";".
bool gm_split_line_in_place(char *line, const int *widths, int columns, const char **values);

// The same, each column copied into row.
bool gm_split_line(char *line, const int *widths, int columns, GmRow *row);

#endif
