// The scan that every attribute value goes through: the run of bytes before
// its first character that must be escaped (& < > " ' and line feed) or its
// end.  Sixteen bytes at a time with SSE2, which the 64-bit target always
// has and the 32-bit one is asked for once; byte by byte elsewhere.
//
// The SSE2 pieces are inline and carry the same target and sanitizer
// attributes as their callers, so that a caller compiled for SSE2 (the row
// builder) has them inlined on the 32-bit target too, not called per value.
// They read past a value's terminator, never past the page it lies in: the
// sanitizers would call that an overrun, hence no_sanitize.
#ifndef ZUN_PROVIDER_CLIENT_ESCAPE_SCAN_H
#define ZUN_PROVIDER_CLIENT_ESCAPE_SCAN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define ZUN_SCAN_SSE2 1
#define ZUN_SSE2_CODE __attribute__((target("sse2"), no_sanitize("address", "thread")))
#endif

namespace cplib {

// For tests: true makes the scan go byte by byte, as it does on a processor
// without SSE2; false restores the choice.
void forceBytewiseScan(bool on);

// Whether the SSE2 scan is in use.
bool sse2Scan();

// The length of text's run before its first special character or its end.
size_t plainRun(const char *text);

#ifdef ZUN_SCAN_SSE2
namespace scan {

// The bytes of v that end a plain run: the six specials and NUL.  & and '
// differ in their lowest bit only, < and > in their second lowest.
ZUN_SSE2_CODE __attribute__((always_inline)) inline unsigned stops(__m128i v) {
    __m128i ampApos = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8('\''));
    __m128i ltGt = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
    __m128i quot = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
    __m128i nul = _mm_cmpeq_epi8(v, _mm_setzero_si128());
    __m128i hit = _mm_or_si128(_mm_or_si128(ampApos, ltGt), _mm_or_si128(_mm_or_si128(quot, lf), nul));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// Sixteen bytes from p stay within p's page (pages are multiples of 4 KiB).
ZUN_SSE2_CODE __attribute__((always_inline)) inline bool loadStaysInPage(const char *p) {
    return (reinterpret_cast<uintptr_t>(p) & 4095) <= 4096 - 16;
}

// The stops of p's aligned block from p on, as bits from p.
ZUN_SSE2_CODE __attribute__((always_inline)) inline unsigned stopsFromAligned(const char *p,
                                                                                const char **next) {
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const char *block = reinterpret_cast<const char *>(address & ~static_cast<uintptr_t>(15));
    *next = block + 16;
    return stops(_mm_load_si128(reinterpret_cast<const __m128i *>(block))) >> (address & 15);
}

ZUN_SSE2_CODE __attribute__((always_inline)) inline size_t plainRun(const char *text) {
    const char *p = text;
    for (;;) {
        unsigned found;
        const char *next;
        if (loadStaysInPage(p)) {
            found = stops(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
            next = p + 16;
        } else {
            found = stopsFromAligned(p, &next);
        }
        if (found) return static_cast<size_t>(p - text) + __builtin_ctz(found);
        p = next;
    }
}

// Copies text up to its first special character or its end to *to and
// returns that stop (*to just past the copy), or null when the copy would
// pass limit.  Writes up to sixteen bytes past the copy (and past limit).
ZUN_SSE2_CODE __attribute__((always_inline)) inline const char *copyPlainRun(const char *text,
                                                                               char **to,
                                                                               const char *limit) {
    char *w = *to;
    const char *p = text;
    for (;;) {
        if (loadStaysInPage(p)) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            unsigned found = stops(v);
            if (found) {
                unsigned n = __builtin_ctz(found);
                if (w + n > limit) return nullptr;
                _mm_storeu_si128(reinterpret_cast<__m128i *>(w), v);
                *to = w + n;
                return p + n;
            }
            if (w + 16 > limit) return nullptr;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(w), v);
            w += 16;
            p += 16;
            continue;
        }
        // The page ends within sixteen bytes: the aligned block holding p,
        // which no load past the page can cross.
        const char *next;
        unsigned found = stopsFromAligned(p, &next);
        size_t n = found ? __builtin_ctz(found) : static_cast<size_t>(next - p);
        if (w + n > limit) return nullptr;
        memcpy(w, p, n);
        w += n;
        p += n;
        if (found) {
            *to = w;
            return p;
        }
    }
}

}  // namespace scan
#endif

}  // namespace cplib

#endif
