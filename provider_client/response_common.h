// Pieces shared by the response functions: the out-of-memory lines on
// standard output, and the policy of a group's response buffer: re-created
// when it lost its storage, given back when it grew large.
#ifndef ZUN_PROVIDER_CLIENT_RESPONSE_COMMON_H
#define ZUN_PROVIDER_CLIENT_RESPONSE_COMMON_H

#include "provider_client/cp_internal.h"
#include "provider_client/protocol.h"
#include "provider_client/row_builder.h"

namespace cplib {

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
