// Captures what the system traces, for tests.
//
//   testsupport::TraceCapture trace;              // levels "all"
//   cp_OpenConnection(...);
//   EXPECT_TRUE(trace.contains("connect failed"));
//   EXPECT_EQ(want, trace.messages("ClientSocket::open"));
//
// While a capture lives, every record goes to it instead of the file or
// standard error; at its end the levels are read from AGENT_TRACE again and
// output goes back to the file or standard error.  One capture at a time;
// records from any thread are kept.  Under RUN_IN_CHILD, make the capture
// inside the child's body: the child's records stay in the child.
#ifndef ZUN_TESTS_SUPPORT_TRACE_CAPTURE_H
#define ZUN_TESTS_SUPPORT_TRACE_CAPTURE_H

#include <stdint.h>

#include <pthread.h>
#include <string>
#include <vector>

struct FW_TraceRecord;

namespace testsupport {

struct TraceRecord {
    std::string function;
    int kind;  // 0 entry, 1 exit with value, 2 exit, 3 message, 4 dump
    int line;
    int32_t value;
    std::string text;  // events: "entry", "exit rc=<value>", "exit"
};

class TraceCapture {
public:
    explicit TraceCapture(const char *levels = "all");
    ~TraceCapture();
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    std::vector<TraceRecord> records() const;
    std::vector<std::string> messages() const;  // texts of message records, in order
    std::vector<std::string> messages(const std::string &function) const;
    bool contains(const std::string &substring) const;  // in any record's text
    std::string all() const;  // one "<function> <text>" line per record
    void clear();

private:
    static void sink(const ::FW_TraceRecord *record, void *user);

    // A mutex whose end ThreadSanitizer sees (std::mutex has a trivial
    // destructor): a later mutex at the same stack address is another one.
    mutable pthread_mutex_t lock_;
    struct Hold;
    std::vector<TraceRecord> records_;
};

}  // namespace testsupport

#endif
