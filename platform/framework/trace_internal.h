// Pieces of the trace service shared between its source files.
#ifndef ZUN_PLATFORM_FRAMEWORK_TRACE_INTERNAL_H
#define ZUN_PLATFORM_FRAMEWORK_TRACE_INTERNAL_H

#include <stdarg.h>

#include <string>

#include "platform/framework/framework_control.h"

namespace fw {

// Writes one record, whole, to the sink or to the output (trace_output.cpp).
void emit(const FW_TraceRecord &record);
// The output lock, taken after the state lock wherever both are held.
void lockOutput();
void unlockOutput();
// Closes the output file, so that the next line opens AGENT_TRACE_FILE anew.
void resetOutput();

// printf into a string.
std::string vformat(const char *format, va_list args);
// "    0000  3c 61 ...  <a..": one line per 16 bytes, joined by newlines.
std::string formatDump(const void *data, int count);
// "<UTC time with microseconds> <pid> <thread id> ".
std::string linePrefix();

// Marks a line that continues the record above it.
const char kContinuation[] = "+ ";
// A record's body ("FUNCTION TEXT") as lines of the trace file: each line
// of the text starts with prefix, and each after the first with
// "FUNCTION + " too, so that every line is attributable (a final line feed
// gives an empty continuation line).
std::string fileLines(const std::string &prefix, const std::string &function, const std::string &body);

}  // namespace fw

#endif
