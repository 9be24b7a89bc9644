// Pieces shared by the response functions: the space estimate made before a
// row is appended, the out-of-memory lines on standard output, and the
// re-creation of a group's response buffer that lost its storage.
#ifndef ZUN_PROVIDER_CLIENT_RESPONSE_COMMON_H
#define ZUN_PROVIDER_CLIENT_RESPONSE_COMMON_H

#include "provider_client/cp_internal.h"

namespace cplib {

// length + 640, plus strlen + 18 for every non-null value; capped at INT_MAX
// (a reservation that large fails like any other).
int rowEstimate(int length, const char *const *values, int count);

// Out-of-memory reports go to standard output, not to the trace.
void printQmt(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A fresh response buffer for group, at the initial capacity, replacing one
// whose storage was lost.
void recreateResponseBuffer(AGPTR *group);

}  // namespace cplib

#endif
