#include "provider_client/response_common.h"

#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int cplib::rowEstimate(int length, const char *const *values, int count) {
    int64_t estimate = static_cast<int64_t>(length) + 640;
    for (int i = 0; values && i < count && estimate <= INT_MAX; ++i)
        if (values[i]) estimate += static_cast<int64_t>(strlen(values[i])) + 18;
    return estimate > INT_MAX ? INT_MAX : static_cast<int>(estimate);
}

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
    cplib::destroy(group->responseBuffer);
    group->responseBuffer = fresh;
}
