/*
 * Writes rows of attribute values as XML into a caller's buffer, replacing special characters by
 * entities. write lays down the fixed markup and hands each value to escapeCopy, which uses stops
 * to find the next byte needing attention and entity to replace it. The write position passes from
 * one step to the next with no bounds check, so the caller must provide the room.
 */
#include "bench/floor_rows.h"

#include <stdint.h>
#include <string.h>

#include <emmintrin.h>

namespace floor_rows {

namespace {

// Aligned loads never cross a page, so reading the rest of the last block
// is safe.
__attribute__((target("sse2"), no_sanitize("address"))) unsigned stops(const char *block) {
    __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(block));
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('"')))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\'')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                     _mm_cmpeq_epi8(v, _mm_setzero_si128())));
    // Bit i stands for byte i of the block. NUL counts as a stop, so the same test finds the end
    // of the string.
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

const char *entity(char c, size_t *n) {
    switch (c) {
    case '&': *n = 5; return "&amp;";
    case '<': *n = 4; return "&lt;";
    case '>': *n = 4; return "&gt;";
    case '"': *n = 6; return "&quot;";
    case '\'': *n = 6; return "&apos;";
    // Only a line feed gets here: escapeCopy returns at a NUL before calling, and stops flags no
    // other byte.
    default: *n = 5; return "&#10;";
    }
}

// Sixteen bytes loaded and stored at a time where they stay in the page,
// the pointer advanced by what was plain; the aligned block elsewhere.
__attribute__((target("sse2"), no_sanitize("address"))) char *escapeCopy(char *w, const char *p) {
    for (;;) {
        uintptr_t a = reinterpret_cast<uintptr_t>(p);
        unsigned found;
        size_t step;
        // At page offset 4080 the sixteen bytes end with the page; from 4081 on, an unaligned load
        // could touch an unmapped page.
        if ((a & 4095) <= 4096 - 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            found = stops(reinterpret_cast<const char *>(&v));
            // Stores all sixteen bytes even when a stop was found; w advances only past the plain
            // run, and later output overwrites the rest.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(w), v);
            step = 16;
        } else {
            const char *block = reinterpret_cast<const char *>(a & ~static_cast<uintptr_t>(15));
            // Drops the flags of bytes before p: at offset 4085 the block starts at 4080, the
            // shift is 5 and step is 11.
            found = stops(block) >> (a & 15);
            step = static_cast<size_t>(block + 16 - p);
            memcpy(w, p, found ? __builtin_ctz(found) : step);
        }
        if (!found) {
            w += step;
            p += step;
            continue;
        }
        size_t run = __builtin_ctz(found);
        w += run;
        const char *stop = p + run;
        if (*stop == '\0') return w;
        size_t n;
        const char *e = entity(*stop, &n);
        memcpy(w, e, n);
        w += n;
        p = stop + 1;
    }
}

}  // namespace

size_t write(char *out, const char *const *values, int count, int rows) {
    char *w = out;
    for (int r = 0; r < rows; ++r) {
        memcpy(w, "<in><al>", 8);
        w += 8;
        for (int i = 0; i < count; ++i) {
            memcpy(w, "<a v=\"", 6);
            w += 6;
            if (values[i]) w = escapeCopy(w, values[i]);
            memcpy(w, "\"/>", 3);
            w += 3;
        }
        memcpy(w, "</al></in>", 10);
        w += 10;
    }
    return static_cast<size_t>(w - out);
}

}  // namespace floor_rows
