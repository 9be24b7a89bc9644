// Text of trace lines: the line prefix, record bodies and hex dumps.
#include <stdio.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/framework/trace_internal.h"

namespace fw {

std::string vformat(const char *format, va_list args) {
    if (!format) return "<null>";
    char small[512];
    va_list copy;
    // vsnprintf uses up the list it is given, so the first pass works on a copy and args stays
    // fresh for a second pass.
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // n leaves out the NUL, so 511 characters still fit here and 512 go on to the second pass.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    // The extra byte takes the NUL that vsnprintf writes; resize then cuts it off.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    return text;
}

std::string formatDump(const void *data, int count) {
    std::string out;
    if (!data || count <= 0) return out;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    for (int offset = 0; offset < count; offset += 16) {
        // A full row needs at most 80 characters: 13 for an eight-digit offset, 48 for the bytes,
        // 1 for the middle gap, 2 before the text and 16 of text.
        char line[100];
        int pos = snprintf(line, sizeof line, "    %04x ", static_cast<unsigned>(offset));
        for (int i = 0; i < 16; ++i) {
            if (i == 8) line[pos++] = ' ';
            // Missing bytes of a short last row become three blanks each, which keeps the text
            // column aligned.
            if (offset + i < count)
                pos += snprintf(line + pos, sizeof line - static_cast<size_t>(pos), " %02x", bytes[offset + i]);
            else
                pos += snprintf(line + pos, sizeof line - static_cast<size_t>(pos), "   ");
        }
        line[pos++] = ' ';
        line[pos++] = ' ';
        for (int i = 0; i < 16 && offset + i < count; ++i) {
            unsigned char c = bytes[offset + i];
            line[pos++] = (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '.';
        }
        if (!out.empty()) out += '\n';
        out.append(line, static_cast<size_t>(pos));
    }
    return out;
}

std::string linePrefix() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm utc;
    time_t seconds = now.tv_sec;
    gmtime_r(&seconds, &utc);
    char prefix[96];
    // Dividing nanoseconds by 1000 gives six digits at most; 1500 ns prints as .000001.
    snprintf(prefix, sizeof prefix, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ %d %ld ",
             utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
             utc.tm_sec, static_cast<long>(now.tv_nsec / 1000), static_cast<int>(getpid()),
             static_cast<long>(syscall(SYS_gettid)));
    return prefix;
}

}  // namespace fw

// A size of zero or less writes nothing but still returns the full length. A null record gives -1.
extern "C" int FW_FormatRecord(const FW_TraceRecord *record, char *buffer, int size) {
    if (!record) return -1;
    return snprintf(buffer, size > 0 ? static_cast<size_t>(size) : 0, "%s %s",
                    record->function ? record->function : "<null>",
                    record->text ? record->text : "");
}
