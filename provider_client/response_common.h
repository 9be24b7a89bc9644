// Pieces shared by the response functions: the space estimate made before a
// row is appended, the out-of-memory lines on standard output, and the
// re-creation of a group's response buffer that lost its storage or grew
// large.
#ifndef ZUN_PROVIDER_CLIENT_RESPONSE_COMMON_H
#define ZUN_PROVIDER_CLIENT_RESPONSE_COMMON_H

#include "provider_client/cp_internal.h"
#include "provider_client/protocol.h"

namespace cplib {

// length + 640, plus strlen + 18 for every non-null value; capped at INT_MAX
// (a reservation that large fails like any other).
int rowEstimate(int length, const char *const *values, int count);
int rowEstimate(int length, const RowMeasure &row);

// Appends one row of a data response: measured, the estimate reserved, then
// escaped and written; a row of plain values that fits without the
// reservation growing the block is written in one pass.  *estimate receives
// the estimate.  False when memory ran out (the buffer may have lost its
// storage).
bool appendRow(ZUN::String &buffer, const char *const *values, int count, int *estimate);

// Out-of-memory reports go to standard output, not to the trace.
void printQmt(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A fresh response buffer for group, at the initial capacity, replacing one
// whose storage was lost.
void recreateResponseBuffer(AGPTR *group);

// After an answer has gone out: a buffer grown past both 1 MiB and 16 times
// the initial size gives its memory back, a fresh one at the initial size
// taking its place (the old one stays when that cannot be had).  Smaller
// buffers keep their capacity for the group's next answers.  A block that
// large lives in a mapping (util/mapped_block.h), which the next large
// answer takes up again: its pages come back without faults unless the
// kernel has taken them, and until then they count as free.
void releaseGrownBuffer(AGPTR *group);

}  // namespace cplib

#endif
