/*
 * Parses as long long, then clamps to int.
 */
#include "util/number.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>

bool zun_read_int(const char *text, int *value) {
    // strtoll leaves errno alone on success, so a stale ERANGE would misreport.
    errno = 0;
    long long v = strtoll(text, nullptr, 10);
    bool inRange = errno != ERANGE && v >= INT_MIN && v <= INT_MAX;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    *value = static_cast<int>(v);
    return inRange;
}
