/*
 * Both scans stop at the same seven bytes, the six specials and NUL, so a caller gets the same
 * length whichever one runs. The choice is made afresh on each call, which lets the test switch
 * take effect at once.
 */
#include "provider_client/escape_scan.h"

namespace {

bool bytewiseForced = false;

// Byte by byte: a table of the bytes that end a plain run.
size_t plainRunBytewise(const char *text) {
    static const struct Stops {
        bool at[256] = {};
        Stops() {
            for (const char *c = "&<>\"'\n"; *c; ++c) at[static_cast<unsigned char>(*c)] = true;
            // The loop above ends at the string's own terminator without marking it; without this
            // entry a scan would run past the end of text.
            at[0] = true;
        }
    } stops;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (!stops.at[*p]) ++p;
    return static_cast<size_t>(p - reinterpret_cast<const unsigned char *>(text));
}

#ifdef ZUN_SCAN_SSE2
ZUN_SSE2_CODE size_t plainRunSse2(const char *text) { return cplib::scan::plainRun(text); }
#endif

}  // namespace

void cplib::forceBytewiseScan(bool on) { bytewiseForced = on; }

bool cplib::sse2Scan() {
#if defined(__x86_64__)
    return !bytewiseForced;
#elif defined(__i386__)
    // A function static, so the processor is asked on the first call only.
    static const bool sse2 = __builtin_cpu_supports("sse2");
    return sse2 && !bytewiseForced;
#else
    return false;
#endif
}

size_t cplib::plainRun(const char *text) {
#ifdef ZUN_SCAN_SSE2
    if (__builtin_expect(sse2Scan(), 1)) return plainRunSse2(text);
#endif
    return plainRunBytewise(text);
}
