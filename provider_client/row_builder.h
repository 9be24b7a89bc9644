// The one way a row of attribute values is added to a message, for data
// answers and events alike: measured, its space estimate reserved, escaped
// and written.  A row of plain values that fits is written in one pass that
// scans and copies at once; anything else takes the build below it, whose
// growth steps and allocations are those of the piecewise build
// (buildInstanceXMLSegment in protocol.h).
#ifndef ZUN_PROVIDER_CLIENT_ROW_BUILDER_H
#define ZUN_PROVIDER_CLIENT_ROW_BUILDER_H

#include <stdint.h>

#include "provider_client/escape_scan.h"
#include "util/zstring.h"

namespace cplib {

// A row's values measured once, for the space estimate and the build.
// Rows of up to kMeasuredValues values keep each value's length; longer
// ones are built value by value.
struct RowMeasure {
    static const int kMeasuredValues = 32;
    const char *const *values;
    int count;
    int present;          // values that are not null
    int64_t rawLength;    // their strlen, summed
    int64_t segment;      // bytes of the escaped row segment (kept rows only)
    bool kept;
    uint32_t lengths[kMeasuredValues];  // escaped; raw for a plain value
    bool plain[kMeasuredValues];        // needs no escaping
};
void measureRow(const char *const *values, int count, RowMeasure *row);

// length + 640, plus strlen + 18 for every non-null value; capped at INT_MAX
// (a reservation that large fails like any other).
int rowEstimate(int length, const char *const *values, int count);
int rowEstimate(int length, const RowMeasure &row);

// Appends one row: <in><al>(<a v="VALUE"/>)*</al></in>, after reserving its
// estimate (*estimate receives it).  False when memory ran out: nothing of
// the row is left in the message, which may have lost its storage.
bool appendRow(ZUN::String &buffer, const char *const *values, int count, int *estimate);

// The row built from its measure, growing the message as appending piece
// by piece would.  False when a value could not be escaped for want of
// memory: the message is then left as it was, since a value is never
// written raw.
bool buildInstanceXMLSegment(ZUN::String &message, const RowMeasure &row);

}  // namespace cplib

#endif
