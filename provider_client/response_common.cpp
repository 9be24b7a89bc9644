/*
 * Prints out-of-memory lines at once and swaps a group's response buffer for a fresh one.
 */
#include "provider_client/response_common.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

void cplib::printQmt(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

void cplib::recreateResponseBuffer(AGPTR *group) {
    ZUN::String *fresh = cplib::create<ZUN::String>(cplib::initial_string_size);
    if (!fresh) return;  // still lost: the next call tries again
    fresh->setPercentIncrement(cplib::percent_extra_increment);
    // Destroyed only once its replacement exists, so the group is never left without a buffer
    // object.
    cplib::destroy(group->responseBuffer);
    group->responseBuffer = fresh;
}

void cplib::releaseGrownBuffer(AGPTR *group) {
    const int64_t kKeptAlways = 1 << 20;
    int capacity = group->responseBuffer->capacity();
    // With an initial size of 100000 the limit is 1600000; with 4096, 1 MiB decides.
    if (capacity <= kKeptAlways || capacity <= 16 * static_cast<int64_t>(cplib::initial_string_size))
        return;
    recreateResponseBuffer(group);
}
