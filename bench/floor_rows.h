// The floor of row building: a plain SSE2 escape-and-copy loop writing the
// data response's rows into a buffer known to be large enough.  No growth,
// no space estimate, no measuring: what any row builder must at least do.
#ifndef ZUN_BENCH_FLOOR_ROWS_H
#define ZUN_BENCH_FLOOR_ROWS_H

#include <stddef.h>

namespace floor_rows {

// rows copies of the row of count values (null for absent) written at out,
// which has room for them and sixteen bytes more; returns the bytes written.
size_t write(char *out, const char *const *values, int count, int rows);

}  // namespace floor_rows

#endif
