// The escaped pieces of the provider's messages.  Escaping of everything we
// write into an attribute value happens in substituteEntities, and nowhere
// else.
#ifndef ZUN_PROVIDER_CLIENT_PROTOCOL_H
#define ZUN_PROVIDER_CLIENT_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#include "util/zstring.h"

namespace cplib {

// *escaped = null when text needs no escaping (use text as it is), else a
// new escaped copy that the caller frees; null too when allocation failed
// (traced "malloc failed").
void substituteEntities(const char *text, char **escaped);

// Appends text escaped (null appends nothing).  False when escaping needed
// memory that could not be had; nothing is appended then.
bool appendEscaped(ZUN::String &message, const char *text);

// For tests: true makes the scan for characters to escape go byte by byte,
// as it does on a processor without SSE2; false restores the choice.
void forceBytewiseScan(bool on);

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

// The row below when none of its values needs escaping, in one pass that
// measures and copies: written past the message's end, whose length stays,
// so that the caller can still decide against it (then message.data()[the
// old length] must be set back to 0).  *end is one past the row.  False,
// with the message as it was, when a value needs escaping, when the row
// might not fit the block, or without SSE2.  Either way *row is the row
// measured as measureRow gives it.
bool writePlainRowAhead(ZUN::String &message, const char *const *values, int count,
                        RowMeasure *row, int *end);

// One row: <in><al>(<a v="VALUE"/>)*</al></in>.  False when a value could
// not be escaped for want of memory: the message is then left as it was,
// since a value is never written raw.
bool buildInstanceXMLSegment(ZUN::String &message, const char *const *values, int count);
bool buildInstanceXMLSegment(ZUN::String &message, const RowMeasure &row);

// outputCount pieces <output value="V" [inst="I"]/>; false as above.
bool buildActionXMLSegment(ZUN::String &message, const char *const *outputs, int outputCount,
                           const char *const *instances, int instanceCount);

}  // namespace cplib

#endif
