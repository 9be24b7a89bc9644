// Reads back the trace file that the framework stand-in writes, with each
// continuation line ("TIME PID TID FUNCTION + TEXT") joined to the line
// above it by a line feed, so that a test can look for a whole multi-line
// message as it was traced.
#ifndef ZUN_TESTS_SUPPORT_TRACE_FILE_H
#define ZUN_TESTS_SUPPORT_TRACE_FILE_H

#include <string>

namespace testsupport {

std::string joinTraceLines(const std::string &fileText);

}  // namespace testsupport

#endif
