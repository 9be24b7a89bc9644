#include "provider_client/response_common.h"

#include <limits.h>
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
    int end = 0, resume = -1;
    bool whole = writePlainRowAhead(buffer, values, count, &row, &end, &resume);
    *estimate = rowEstimate(start, row);
    // The reservation would leave the block as it is: the build below would
    // write what is in place already, without an allocation for it.
    if (*estimate <= buffer.capacity()) {
        if (whole) {
            buffer.setLength(end);
            return true;
        }
        // Escaped text can outgrow the estimate, and its growth fail.
        if (resume >= 0) return resumeInstanceXMLSegment(buffer, row, resume, end) && !buffer.failed();
    }
    if (!buffer.failed()) buffer.data()[start] = '\0';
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
