#include "provider_client/row_builder.h"

#include <limits.h>
#include <string.h>

#include "provider_client/protocol.h"
#include "util/mem.h"

namespace {

const char kRowOpen[] = "<in><al>";
const char kValueOpen[] = "<a v=\"";
const char kValueClose[] = "\"/>";
const char kRowClose[] = "</al></in>";
const int kRowFixed = sizeof kRowOpen + sizeof kRowClose - 2;
const int kValueFixed = sizeof kValueOpen + sizeof kValueClose - 2;

// A row measured up to none of its values.
void startMeasure(const char *const *values, int count, cplib::RowMeasure *row) {
    row->values = values;
    row->count = count;
    row->present = 0;
    row->rawLength = 0;
    row->kept = values != nullptr && count >= 0 && count <= cplib::RowMeasure::kMeasuredValues;
    row->segment = kRowFixed + static_cast<int64_t>(count) * kValueFixed;
}

// Measures the values from the first one not yet measured.
void measureFrom(cplib::RowMeasure *row, int first) {
    const char *const *values = row->values;
    for (int i = first; values && i < row->count; ++i) {
        const char *v = values[i];
        if (!v) {
            if (row->kept) {
                row->lengths[i] = 0;
                row->plain[i] = true;
            }
            continue;
        }
        ++row->present;
        size_t run = cplib::plainRun(v);
        bool plain = v[run] == '\0';
        size_t length = plain ? run : run + strlen(v + run);
        row->rawLength += static_cast<int64_t>(length);
        if (!row->kept) continue;
        size_t escaped = plain ? length : length + cplib::entityGrowth(v + run);
        // A value past 32 bits is built the slow way, which loses it.
        if (escaped > UINT32_MAX - 1) row->kept = false;
        row->lengths[i] = static_cast<uint32_t>(escaped);
        row->plain[i] = plain;
        row->segment += static_cast<int64_t>(escaped);
    }
}

// A value written raw could carry a quote or a line feed after ">" and so
// break the message and its framing: a value that cannot be escaped takes
// the whole row back out.
bool rollBack(ZUN::String &message, int start) {
    if (!message.failed()) message.setLength(start);
    return false;
}

// The in-place build from value first on, w just past the values before it.
bool writeValuesInPlace(ZUN::String &message, const cplib::RowMeasure &row, int first, char *w) {
    const int start = message.size();
    auto put = [&w](const char *text, size_t n) {
        memcpy(w, text, n);
        w += n;
    };
    for (int i = first; i < row.count; ++i) {
        put(kValueOpen, sizeof kValueOpen - 1);
        const char *v = row.values[i];
        if (v && row.plain[i]) {
            put(v, row.lengths[i]);
        } else if (v) {
            char *escaped = nullptr;
            cplib::substituteEntities(v, &escaped);
            if (escaped == nullptr) return rollBack(message, start);
            put(escaped, row.lengths[i]);
            zun_free(escaped);
        }
        put(kValueClose, sizeof kValueClose - 1);
    }
    put(kRowClose, sizeof kRowClose - 1);
    message.setLength(static_cast<int>(w - message.c_str()));
    return true;
}

// The whole segment fits the block without growth (appends grow when they
// would merely fill it).
bool fitsInPlace(const ZUN::String &message, const cplib::RowMeasure &row) {
    return row.kept && !message.failed() && message.size() + row.segment < message.capacity();
}

// The values from first on, the ones before it already written up to at.
bool resumeRow(ZUN::String &message, const cplib::RowMeasure &row, int first, int at) {
    if (fitsInPlace(message, row)) return writeValuesInPlace(message, row, first, message.data() + at);
    if (!message.failed()) message.data()[message.size()] = '\0';
    return cplib::buildInstanceXMLSegment(message, row.values, row.count);
}

// How far the one pass got.
enum class Ahead { kWhole, kEscapeAt, kNone };

#ifdef ZUN_SCAN_SSE2
// Stores of eight or four bytes whose tail the next piece overwrites: the
// fixed pieces cost one move each.  The pass leaves sixteen bytes of room.
ZUN_SSE2_CODE __attribute__((always_inline)) inline void put8(char *w, const char (&text)[9]) {
    memcpy(w, text, 8);
}

// The row written past the message's end in one pass that scans and copies
// each value, its length staying, so that the caller can still decide
// against it.  Works out the measure's totals from the bytes written; keeps
// no per-value lengths (a build that needs them measures again).  Stops at
// the first value to escape (*resume, written up to *end) or when the row
// might not fit the block.
ZUN_SSE2_CODE Ahead writePlainRowAhead(ZUN::String &message, cplib::RowMeasure *row, int *end,
                                       int *resume) {
    const int count = row->count;
    char *text = message.data();
    const int start = message.size();
    // Values stop short of the fixed pieces still to come and of the
    // sixteen bytes a wide move may take.
    const int64_t room = static_cast<int64_t>(message.capacity()) - start - 16 - row->segment;
    if (room < 0) return Ahead::kNone;
    char *const first = text + start;
    const char *const limit = first + room;
    char *w = first;
    put8(w, "<in><al>");
    w += 8;
    int absent = 0;
    const char *const *values = row->values;
    for (int i = 0; i < count; ++i) {
        char *valueStart = w;
        put8(w, "<a v=\"\"/");
        w += 6;
        const char *v = values[i];
        if (v) {
            const char *stop = cplib::scan::copyPlainRun(v, &w, limit);
            if (stop == nullptr) return Ahead::kNone;
            if (*stop != '\0') {
                *resume = i;
                *end = static_cast<int>(valueStart - text);
                row->present = i - absent;
                row->rawLength = (valueStart - first) - static_cast<int64_t>(sizeof kRowOpen - 1) -
                                 static_cast<int64_t>(i) * kValueFixed;
                return Ahead::kEscapeAt;
            }
        } else {
            ++absent;
        }
        memcpy(w, "\"/>", 4);  // with a NUL the next piece overwrites
        w += 3;
    }
    memcpy(w, "</al></in>", 10);
    w += 10;
    *end = static_cast<int>(w - text);
    row->present = count - absent;
    row->rawLength = (w - first) - row->segment;
    row->segment = w - first;
    return Ahead::kWhole;
}
#endif

}  // namespace

void cplib::measureRow(const char *const *values, int count, RowMeasure *row) {
    startMeasure(values, count, row);
    measureFrom(row, 0);
}

int cplib::rowEstimate(int length, const RowMeasure &row) {
    int64_t estimate = static_cast<int64_t>(length) + 640 + row.rawLength + 18 * row.present;
    return estimate > INT_MAX ? INT_MAX : static_cast<int>(estimate);
}

int cplib::rowEstimate(int length, const char *const *values, int count) {
    RowMeasure row;
    measureRow(values, count, &row);
    return rowEstimate(length, row);
}

bool cplib::buildInstanceXMLSegment(ZUN::String &message, const RowMeasure &row) {
    // Written in place, with the growth steps, allocations and results of
    // the piecewise build.
    if (!fitsInPlace(message, row)) return buildInstanceXMLSegment(message, row.values, row.count);
    char *w = message.data() + message.size();
    memcpy(w, kRowOpen, sizeof kRowOpen - 1);
    return writeValuesInPlace(message, row, 0, w + sizeof kRowOpen - 1);
}

bool cplib::appendRow(ZUN::String &buffer, const char *const *values, int count, int *estimate) {
    const int start = buffer.size();
    RowMeasure row;
    startMeasure(values, count, &row);
    Ahead ahead = Ahead::kNone;
    int end = 0, resume = -1;
#ifdef ZUN_SCAN_SSE2
    if (row.kept && !buffer.failed() && sse2Scan()) ahead = writePlainRowAhead(buffer, &row, &end, &resume);
#endif
    if (ahead == Ahead::kEscapeAt) {
        // The totals so far, and the values from the one to escape on.
        row.segment += row.rawLength;
        measureFrom(&row, resume);
    } else if (ahead == Ahead::kNone) {
        startMeasure(values, count, &row);
        measureFrom(&row, 0);
    }
    *estimate = rowEstimate(start, row);
    // The reservation would leave the block as it is: the build would
    // write what is in place already, without an allocation for it.
    if (*estimate <= buffer.capacity()) {
        if (ahead == Ahead::kWhole) {
            buffer.setLength(end);
            return true;
        }
        // Escaped text can outgrow the estimate, and its growth fail.
        if (ahead == Ahead::kEscapeAt) return resumeRow(buffer, row, resume, end) && !buffer.failed();
    }
    if (!buffer.failed()) buffer.data()[start] = '\0';
    buffer.reserve(*estimate);
    // The one pass kept no per-value lengths.
    if (ahead != Ahead::kNone) measureRow(values, count, &row);
    // Escaping can fail, and escaped text can outgrow the estimate, whose
    // growth can fail too.
    return !buffer.failed() && buildInstanceXMLSegment(buffer, row) && !buffer.failed();
}
