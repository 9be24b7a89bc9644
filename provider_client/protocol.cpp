#include "provider_client/protocol.h"

#include <stdint.h>
#include <string.h>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "util/mem.h"
#include "util/trace.h"

namespace {

const char kSpecials[] = "&<>\"'\n";

// The length of the run of text before its first special character or its
// end: what every value of every row is scanned for.
[[maybe_unused]] size_t plainRunBytewise(const char *text) {
    static const struct Stops {
        bool at[256] = {};
        Stops() {
            for (const char *c = kSpecials; *c; ++c) at[static_cast<unsigned char>(*c)] = true;
            at[0] = true;
        }
    } stops;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (!stops.at[*p]) ++p;
    return static_cast<size_t>(p - reinterpret_cast<const unsigned char *>(text));
}

#if defined(__i386__) || defined(__x86_64__)
#define SSE2_SCAN __attribute__((target("sse2"), no_sanitize("address", "thread")))

// The bytes of one aligned block that end a plain run.
__attribute__((target("sse2"), no_sanitize("address", "thread"), always_inline)) inline unsigned
stopsIn(const char *block) {
    const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'),
                  quot = _mm_set1_epi8('"'), apos = _mm_set1_epi8('\''),
                  lf = _mm_set1_epi8('\n'), nul = _mm_setzero_si128();
    __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(block));
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, quot))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, apos), _mm_cmpeq_epi8(v, lf)),
                     _mm_cmpeq_epi8(v, nul)));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// Sixteen bytes at a time.  Aligned loads never cross a page, so reading
// the rest of the last block is safe; the sanitizers would still call it an
// overrun.
SSE2_SCAN size_t plainRunSse2(const char *text) {
    uintptr_t address = reinterpret_cast<uintptr_t>(text);
    const char *block = reinterpret_cast<const char *>(address & ~static_cast<uintptr_t>(15));
    unsigned found = stopsIn(block) & (~0u << (address & 15));
    while (!found) {
        block += 16;
        found = stopsIn(block);
    }
    return static_cast<size_t>(block + __builtin_ctz(found) - text);
}

// Copies text up to its first special character or its end to w, and
// returns that stop, or null once w would pass limit.  A block without a
// stop from text on means the string goes on into the next block, so an
// unaligned load of sixteen bytes from text stays in mapped memory.  w may
// take up to sixteen bytes past what it copies.
SSE2_SCAN const char *copyPlainRunSse2(const char *text, char **to, const char *limit) {
    char *w = *to;
    const char *p = text;
    for (;;) {
        uintptr_t address = reinterpret_cast<uintptr_t>(p);
        const char *block = reinterpret_cast<const char *>(address & ~static_cast<uintptr_t>(15));
        unsigned found = stopsIn(block) & (~0u << (address & 15));
        if (found) {
            size_t n = static_cast<size_t>(block + __builtin_ctz(found) - p);
            if (w + n > limit) return nullptr;
            // Fewer than sixteen bytes, in two overlapping moves.
            if (n >= 8) {
                memcpy(w, p, 8);
                memcpy(w + n - 8, p + n - 8, 8);
            } else if (n >= 4) {
                memcpy(w, p, 4);
                memcpy(w + n - 4, p + n - 4, 4);
            } else {
                for (size_t i = 0; i < n; ++i) w[i] = p[i];
            }
            *to = w + n;
            return p + n;
        }
        if (w + 16 > limit) return nullptr;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(w),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        w += block + 16 - p;
        p = block + 16;
    }
}
#endif

bool bytewiseForced = false;

// The 32-bit target does not assume SSE2: the processor is asked once.
bool sse2Scan() {
#if defined(__x86_64__)
    return !bytewiseForced;
#elif defined(__i386__)
    static const bool sse2 = __builtin_cpu_supports("sse2");
    return sse2 && !bytewiseForced;
#else
    return false;
#endif
}

size_t plainRun(const char *text) {
#if defined(__i386__) || defined(__x86_64__)
    if (__builtin_expect(sse2Scan(), 1)) return plainRunSse2(text);
#endif
    return plainRunBytewise(text);
}

// The replacement of one special character.
const char *entityFor(char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: return "&#10;";
    }
}

}  // namespace

void cplib::forceBytewiseScan(bool on) { bytewiseForced = on; }

void cplib::substituteEntities(const char *text, char **escaped) {
    TRACE_FUNCTION("substituteEntities");
    *escaped = nullptr;
    const char *special = strpbrk(text, kSpecials);
    if (special == nullptr) TRACE_RETURN_VOID();

    // Worst case: every byte becomes a six-byte entity.
    size_t length = strlen(text);
    char *out = nullptr;
    if (length < (SIZE_MAX - 1) / 6) out = static_cast<char *>(zun_malloc(length * 6 + 1));
    if (out == nullptr) {
        TRACE_ERROR_MSG("malloc failed");
        TRACE_RETURN_VOID();
    }
    char *w = out;
    const char *r = text;
    while (special != nullptr) {
        size_t run = static_cast<size_t>(special - r);
        memcpy(w, r, run);
        w += run;
        const char *entity = entityFor(*special);
        size_t n = strlen(entity);
        memcpy(w, entity, n);
        w += n;
        r = special + 1;
        special = strpbrk(r, kSpecials);
    }
    size_t rest = strlen(r);
    memcpy(w, r, rest + 1);
    *escaped = out;
}

bool cplib::appendEscaped(ZUN::String &message, const char *text) {
    if (text == nullptr) return true;
    size_t plain = plainRun(text);
    if (text[plain] == '\0') {
        // Measured once; a text past the int range is lost as append loses it.
        if (plain < static_cast<size_t>(INT32_MAX))
            message.append(text, static_cast<int>(plain));
        else
            message.append(text);
        return true;
    }
    char *escaped = nullptr;
    substituteEntities(text, &escaped);
    if (escaped == nullptr) return false;
    message.append(escaped);
    zun_free(escaped);
    return true;
}

// A value written raw could carry a quote or a line feed after ">" and so
// break the message and its framing: a value that cannot be escaped takes
// the whole piece back out.
static bool rollBack(ZUN::String &message, int start) {
    if (!message.failed()) message.setLength(start);
    return false;
}

namespace {

// Bytes an entity adds in place of its character.
size_t entityGrowth(const char *text) {
    size_t extra = 0;
    for (const char *p = strpbrk(text, kSpecials); p; p = strpbrk(p + 1, kSpecials))
        extra += strlen(entityFor(*p)) - 1;
    return extra;
}

const char kRowOpen[] = "<in><al>";
const char kValueOpen[] = "<a v=\"";
const char kValueClose[] = "\"/>";
const char kRowClose[] = "</al></in>";

}  // namespace

namespace {

// A row measured up to none of its values.
void startMeasure(const char *const *values, int count, cplib::RowMeasure *row) {
    row->values = values;
    row->count = count;
    row->present = 0;
    row->rawLength = 0;
    row->kept = values != nullptr && count >= 0 && count <= cplib::RowMeasure::kMeasuredValues;
    row->segment = static_cast<int64_t>(sizeof kRowOpen + sizeof kRowClose - 2) +
                   static_cast<int64_t>(count) * (sizeof kValueOpen + sizeof kValueClose - 2);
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
        size_t run = plainRun(v);
        bool plain = v[run] == '\0';
        size_t length = plain ? run : run + strlen(v + run);
        row->rawLength += static_cast<int64_t>(length);
        if (!row->kept) continue;
        size_t escaped = plain ? length : length + entityGrowth(v + run);
        // A value past 32 bits is built the slow way, which loses it.
        if (escaped > UINT32_MAX - 1) row->kept = false;
        row->lengths[i] = static_cast<uint32_t>(escaped);
        row->plain[i] = plain;
        row->segment += static_cast<int64_t>(escaped);
    }
}

}  // namespace

void cplib::measureRow(const char *const *values, int count, RowMeasure *row) {
    startMeasure(values, count, row);
    measureFrom(row, 0);
}

bool cplib::writePlainRowAhead(ZUN::String &message, const char *const *values, int count,
                               RowMeasure *row, int *end) {
    startMeasure(values, count, row);
    int measured = 0;
#if defined(__i386__) || defined(__x86_64__)
    if (sse2Scan() && row->kept && !message.failed()) {
        char *text = message.data();
        const int start = message.size();
        // Values stop short of the fixed pieces still to come and of the
        // sixteen bytes a wide move may take.
        const int64_t room = static_cast<int64_t>(message.capacity()) - start - 16 - row->segment;
        char *w = text + start;
        const char *limit = w + (room < 0 ? 0 : room);
        auto put = [&w](const char *piece, size_t n) {
            memcpy(w, piece, n);
            w += n;
        };
        if (room >= 0) put(kRowOpen, sizeof kRowOpen - 1);
        for (; room >= 0 && measured < count; ++measured) {
            put(kValueOpen, sizeof kValueOpen - 1);
            const char *v = values[measured];
            row->lengths[measured] = 0;
            row->plain[measured] = true;
            if (v) {
                const char *stop = copyPlainRunSse2(v, &w, limit);
                if (stop == nullptr || *stop != '\0') break;
                size_t length = static_cast<size_t>(stop - v);
                row->lengths[measured] = static_cast<uint32_t>(length);
                row->rawLength += static_cast<int64_t>(length);
                row->segment += static_cast<int64_t>(length);
                ++row->present;
            }
            put(kValueClose, sizeof kValueClose - 1);
        }
        if (room >= 0 && measured == count) {
            put(kRowClose, sizeof kRowClose - 1);
            *end = static_cast<int>(w - text);
            return true;
        }
        text[start] = '\0';
    }
#else
    (void)message, (void)end;
#endif
    measureFrom(row, measured);
    return false;
}

bool cplib::buildInstanceXMLSegment(ZUN::String &message, const RowMeasure &row) {
    int start = message.size();
    // The whole segment fits the block without growth (appends grow when
    // they would merely fill it): written in place, with the growth steps,
    // allocations and results of the piecewise build below.
    if (!row.kept || message.failed() || start + row.segment >= message.capacity())
        return buildInstanceXMLSegment(message, row.values, row.count);
    char *w = message.data() + start;
    auto put = [&w](const char *text, size_t n) {
        memcpy(w, text, n);
        w += n;
    };
    put(kRowOpen, sizeof kRowOpen - 1);
    for (int i = 0; i < row.count; ++i) {
        put(kValueOpen, sizeof kValueOpen - 1);
        const char *v = row.values[i];
        if (v && row.plain[i]) {
            put(v, row.lengths[i]);
        } else if (v) {
            char *escaped = nullptr;
            substituteEntities(v, &escaped);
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

bool cplib::buildInstanceXMLSegment(ZUN::String &message, const char *const *values, int count) {
    int start = message.size();
    message.append("<in><al>");
    for (int i = 0; i < count; ++i) {
        message.append("<a v=\"");
        if (!appendEscaped(message, values ? values[i] : nullptr)) return rollBack(message, start);
        message.append("\"/>");
    }
    message.append("</al></in>");
    return true;
}

bool cplib::buildActionXMLSegment(ZUN::String &message, const char *const *outputs, int outputCount,
                           const char *const *instances, int instanceCount) {
    int start = message.size();
    for (int i = 0; i < outputCount; ++i) {
        message.append("<output value=\"");
        if (!appendEscaped(message, outputs ? outputs[i] : nullptr)) return rollBack(message, start);
        message.append('"');
        if (instances != nullptr && i < instanceCount && instances[i] != nullptr) {
            message.append(" inst=\"");
            if (!appendEscaped(message, instances[i])) return rollBack(message, start);
            message.append('"');
        }
        message.append("/>");
    }
    return true;
}
