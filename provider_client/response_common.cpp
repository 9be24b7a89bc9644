#include "provider_client/response_common.h"

#include <limits.h>
#include <malloc.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int cplib::rowEstimate(int length, const RowMeasure &row) {
    int64_t estimate = static_cast<int64_t>(length) + 640 + row.rawLength + 18 * row.present;
    return estimate > INT_MAX ? INT_MAX : static_cast<int>(estimate);
}

bool cplib::appendRow(ZUN::String &buffer, const char *const *values, int count, int *estimate) {
    const int start = buffer.size();
    RowMeasure row;
    int end = 0;
    if (writePlainRowAhead(buffer, values, count, &row, &end)) {
        *estimate = rowEstimate(start, row);
        // The reservation would leave the block as it is, and the row fits
        // it: what the build below would write, without an allocation.
        if (*estimate <= buffer.capacity()) {
            buffer.setLength(end);
            return true;
        }
        buffer.data()[start] = '\0';
    }
    *estimate = rowEstimate(start, row);
    mapLargeBlocks();
    buffer.reserve(*estimate);
    // Escaping can fail, and escaped text can outgrow the estimate, whose
    // growth can fail too.
    return !buffer.failed() && buildInstanceXMLSegment(buffer, row) && !buffer.failed();
}

int cplib::rowEstimate(int length, const char *const *values, int count) {
    RowMeasure row;
    measureRow(values, count, &row);
    return rowEstimate(length, row);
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

void cplib::releaseGrownBuffer(AGPTR *group) {
    const int64_t kKeptAlways = 1 << 20;
    int capacity = group->responseBuffer->capacity();
    if (capacity <= kKeptAlways || capacity <= 16 * static_cast<int64_t>(cplib::initial_string_size))
        return;
    recreateResponseBuffer(group);
}

void cplib::mapLargeBlocks() {
    // malloc raises its mapping threshold to the size of each mapped block
    // freed, up to 32 MiB: the next large answers would then grow in the
    // heap, copied at each step, and stay resident after their release.  A
    // fixed threshold keeps them in mappings that grow in place and go back
    // to the system when freed.
    static const bool fixed = mallopt(M_MMAP_THRESHOLD, 1 << 20) != 0;
    (void)fixed;
}
