// The trace calls of util/framework.h: events, messages and dumps become
// records for the output.  Callers have tested the level already.
#include <stdarg.h>
#include <stdio.h>

#include "platform/framework/trace_internal.h"
#include "util/framework.h"

namespace {

// The record only borrows its pointers. Both texts start out non-null, and a caller that sets text
// must keep that storage alive until emit returns.
FW_TraceRecord recordFor(const TraceAnchor *anchor, int line, int kind) {
    FW_TraceRecord record;
    record.function = anchor && anchor->function ? anchor->function : "<null>";
    record.line = line;
    record.kind = kind;
    record.value = 0;
    record.text = "";
    return record;
}

}  // namespace

extern "C" void TRACE_Event(TraceAnchor *anchor, int line, int kind, ...) {
    FW_TraceRecord record = recordFor(anchor, line, kind);
    // Declared outside the switch because record.text may point here until emit returns. The
    // longest text, "exit rc=-2147483648", takes 20 bytes with its NUL.
    char text[32];
    switch (kind) {
    case TRACE_EVENT_ENTRY:
        record.text = "entry";
        break;
    case TRACE_EVENT_EXIT_VALUE: {
        va_list args;
        va_start(args, kind);
        // Only this kind reads an argument, so a caller passing this kind must supply an int after
        // it.
        record.value = static_cast<int32_t>(va_arg(args, int));
        va_end(args);
        snprintf(text, sizeof text, "exit rc=%d", static_cast<int>(record.value));
        record.text = text;
        break;
    }
    case TRACE_EVENT_EXIT:
        record.text = "exit";
        break;
    default:
        snprintf(text, sizeof text, "event %d", kind);
        record.text = text;
        break;
    }
    fw::emit(record);
}

extern "C" void TRACE_Printf(TraceAnchor *anchor, int line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = fw::vformat(format, args);
    va_end(args);
    // The line ends anyway; a message's own newline would leave a blank one.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // The text pointer set below stays valid through emit because the local string is not changed
    // again.
    FW_TraceRecord record = recordFor(anchor, line, FW_RECORD_MESSAGE);
    record.text = text.c_str();
    fw::emit(record);
}

extern "C" void TRACE_Dump(TraceAnchor *anchor, int line, const void *data, int count,
                           const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = fw::vformat(format, args);
    va_end(args);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // Null data or a count of zero or less gives an empty string, and the record is then the
    // heading alone. Otherwise heading and bytes share one record, so emit writes them under one
    // lock.
    std::string bytes = fw::formatDump(data, count);
    if (!bytes.empty()) text += '\n' + bytes;
    FW_TraceRecord record = recordFor(anchor, line, FW_RECORD_DUMP);
    record.text = text.c_str();
    fw::emit(record);
}
