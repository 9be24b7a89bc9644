// What the trace calls write: records, output lines, dumps, and whole lines
// from many threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/framework/framework_control.h"
#include "tests/platform/framework/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_capture.h"
#include "util/trace.h"

namespace {

// Runs small traced functions and checks what the trace macros produce by two routes: records
// caught in memory by a TraceCapture, and lines appended to the file that AGENT_TRACE_FILE names.
// The expected counts rest on how many events each helper yields. With everything on, this one
// gives four: entry, detail message, error message and exit with value. The later tests add
// threads, a fork and the removal of the sink.
int returnsValue(int v) {
    TRACE_FUNCTION("Output::returnsValue");
    TRACE_DETAIL_MSG("value %d\n", v);
    TRACE_ERROR_MSG("error %s", ztrace::traceText(nullptr));
    TRACE_RETURN(v);
}

// Early gives two events, entry and exit. Otherwise a message comes between them and the exit is
// traced by the end of the scope, as no return macro runs.
void returnsNothing(bool early) {
    TRACE_FUNCTION("Output::returnsNothing");
    if (early) TRACE_RETURN_VOID();
    TRACE_MSG("always");
}

const char *returnsPointer(const char *p) {
    TRACE_FUNCTION("Output::returnsPointer");
    TRACE_RETURN(p);
}

// Data and count go to the macro unchecked, so that a test can pass a null pointer or a negative
// count.
void dumps(const void *data, int count) {
    TRACE_FUNCTION("Output::dumps");
    TRACE_DUMP_DETAIL(data, count, "%d bytes:\n", count);
}

TEST(TraceRecords, EventsWithAndWithoutValue) {
    testsupport::TraceCapture trace;
    returnsValue(-5);
    returnsNothing(true);
    returnsNothing(false);
    std::vector<testsupport::TraceRecord> r = trace.records();
    // Four from returnsValue, two from the early return and three from the full path: indexes 0 to
    // 3, 4 to 5 and 6 to 8.
    ASSERT_EQ(9u, r.size());
    EXPECT_EQ(0, r[0].kind);
    EXPECT_EQ("entry", r[0].text);
    EXPECT_EQ(3, r[1].kind);
    EXPECT_EQ("value -5", r[1].text);  // trailing newline dropped
    EXPECT_EQ("error <null>", r[2].text);
    EXPECT_EQ(1, r[3].kind);
    EXPECT_EQ(-5, r[3].value);
    EXPECT_EQ("exit rc=-5", r[3].text);
    // The exit carries the line of TRACE_RETURN, which stands below TRACE_FUNCTION in the helper.
    EXPECT_GT(r[3].line, r[0].line);
    EXPECT_EQ(2, r[5].kind);  // early TRACE_RETURN_VOID
    EXPECT_EQ("exit", r[5].text);
    EXPECT_EQ("Output::returnsNothing", r[7].function);
    EXPECT_EQ("always", r[7].text);
    EXPECT_EQ(2, r[8].kind);  // exit at the end of the scope
    EXPECT_EQ(std::vector<std::string>({"value -5", "error <null>", "always"}), trace.messages());
    EXPECT_EQ(std::vector<std::string>({"always"}), trace.messages("Output::returnsNothing"));
    EXPECT_TRUE(trace.contains("rc=-5"));
    // Together with the check above, this shows that the minus sign is kept.
    EXPECT_FALSE(trace.contains("rc=5\n"));
}

TEST(TraceRecords, MessagesFollowTheLevelReadAtEntry) {
    // At this level the detail message is dropped, while TRACE_ERROR_MSG and the plain TRACE_MSG
    // still come through.
    testsupport::TraceCapture trace("error");
    returnsValue(1);
    returnsNothing(false);
    EXPECT_EQ(std::vector<std::string>({"error <null>", "always"}), trace.messages());
    EXPECT_FALSE(trace.contains("entry"));  // no flow, no events
}

TEST(TraceRecords, APointerResultExitsWithItsValue) {
    // A null and a found result must read apart in a trace.
    static const char text[] = "x";
    // A record's value has 32 bits, so the low half of the address is expected: 0x555512345678
    // would give 0x12345678.
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    struct {
        const char *pointer;
        int32_t value;
    } cases[] = {
        {nullptr, 0},
        {text, static_cast<int32_t>(static_cast<uint32_t>(address))},
    };
    for (const auto &c : cases) {
        testsupport::TraceCapture trace("flow");
        returnsPointer(c.pointer);
        std::vector<testsupport::TraceRecord> r = trace.records();
        ASSERT_EQ(2u, r.size());
        EXPECT_EQ(1, r[1].kind);  // an exit with value
        EXPECT_EQ(c.value, r[1].value);
        EXPECT_EQ("exit rc=" + std::to_string(c.value), r[1].text);
    }
    if (sizeof(uintptr_t) > 4) {
        // Only the high half set: still not 0.  The pointer is never read.
        testsupport::TraceCapture trace("flow");
        // With 64-bit pointers this is 1 << 32, whose low 32 bits are all zero. Cutting it down
        // would give 0, the same as null, so 1 is expected instead.
        returnsPointer(reinterpret_cast<const char *>(uintptr_t{1} << (sizeof(uintptr_t) * 4)));
        ASSERT_EQ(2u, trace.records().size());
        EXPECT_EQ(1, trace.records()[1].value);
    }
}

struct DumpCase {
    std::string bytes;
    std::string text;
};

TEST(TraceRecords, DumpsShowHeadingHexAndPrintableBytes) {
    // A row holds 16 bytes, so 18 bytes make rows at offsets 0000 and 0010. Bytes that cannot be
    // printed, here 0a, 00, 7f, 80 and ff, show as dots. The explicit length keeps the string from
    // ending at its zero byte.
    const DumpCase cases[] = {
        {"", "0 bytes:"},
        {"<a/>", "4 bytes:\n    0000  3c 61 2f 3e                                       <a/>"},
        {std::string("0123456789abcdef", 16),
         "16 bytes:\n    0000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef"},
        {std::string("<req id=\"1\"/>\n\0\x7f\x80\xff", 18),
         "18 bytes:\n"
         "    0000  3c 72 65 71 20 69 64 3d  22 31 22 2f 3e 0a 00 7f  <req id=\"1\"/>...\n"
         "    0010  80 ff                                             .."},
    };
    for (const DumpCase &c : cases) {
        testsupport::TraceCapture trace("detail");
        dumps(c.bytes.data(), static_cast<int>(c.bytes.size()));
        std::vector<testsupport::TraceRecord> r = trace.records();
        // The detail level brings no entry or exit, so the dump is the only record.
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(4, r[0].kind);
        EXPECT_EQ(c.text, r[0].text);
    }
    testsupport::TraceCapture trace("detail");
    // Null data and a negative count both leave just the heading, which still shows the count as
    // given.
    dumps(nullptr, 5);
    dumps("abc", -1);
    EXPECT_EQ("Output::dumps 5 bytes:\nOutput::dumps -1 bytes:\n", trace.all());
}

// Sends the trace to a file in a temporary directory. The file starts with one line of its own, so
// each test counts from 1 and can see that output is appended.
class TraceFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = temp_.write("trace.log", "kept line\n");
        env_.set("AGENT_TRACE", "all");
        env_.set("AGENT_TRACE_FILE", path_.c_str());
        // Called after both variables are set, so that the levels are settled with the new values
        // in place. TearDown keeps the same order.
        FW_SetLevels(nullptr);
    }
    void TearDown() override {
        // Unset here, while the temporary directory still exists. The values from before the test
        // come back later, when env_ is destroyed.
        env_.set("AGENT_TRACE_FILE", nullptr);
        env_.set("AGENT_TRACE", nullptr);
        FW_SetLevels(nullptr);
    }
    std::vector<std::string> lines() {
        std::ifstream in(path_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    ScopedEnv env_;
    testsupport::TempDir temp_;
    std::string path_;
};

TEST_F(TraceFile, LinesCarryTimePidThreadFunctionAndText) {
    returnsValue(42);
    dumps("hi", 2);
    std::vector<std::string> l = lines();
    // The kept line, four from returnsValue, and four from dumps: entry, heading, one hex row and
    // exit.
    ASSERT_EQ(9u, l.size());
    EXPECT_EQ("kept line", l[0]);  // appended, not replaced
    std::string prefix = "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z " + std::to_string(getpid()) +
                         " " + std::to_string(static_cast<long>(syscall(SYS_gettid))) + " ";
    const char *bodies[] = {"Output::returnsValue entry", "Output::returnsValue value 42",
                            "Output::returnsValue error <null>", "Output::returnsValue exit rc=42",
                            "Output::dumps entry", "Output::dumps 2 bytes:"};
    // Index i + 1 skips the kept line. The inner replace puts a backslash before characters such
    // as the dot, so that the bodies match literally.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(std::regex_match(l[i + 1], std::regex(prefix + std::regex_replace(bodies[i], std::regex("[.:<>]"), "\\$&") + "$")))
            << l[i + 1];
    // A plus sign marks a continuation line, and the row's own four-space indent follows it. The
    // hex field is 48 wide and two bytes fill 5 of it; the 43 left and two more spaces make 45.
    EXPECT_TRUE(std::regex_match(l[7], std::regex(prefix + "Output::dumps \\+     0000  68 69 {45}hi$"))) << l[7];
    EXPECT_TRUE(std::regex_search(l[8], std::regex(" Output::dumps exit$"))) << l[8];
}

// The text goes through %s, so a percent sign in it would not be taken as a format.
void tracesLines(const char *text) {
    TRACE_FUNCTION("Output::tracesLines");
    TRACE_MSG("%s", text);
}

TEST_F(TraceFile, EveryLineOfATextWithLineFeedsIsAttributable) {
    struct Case {
        const char *text;
        std::vector<std::string> bodies;  // after the time, process and thread
    } cases[] = {
        {"\nCommand returned with status 3", {"Output::tracesLines ", "Output::tracesLines + Command returned with status 3"}},
        {"first\nsecond\n\nfourth", {"Output::tracesLines first", "Output::tracesLines + second",
                                     "Output::tracesLines + ", "Output::tracesLines + fourth"}},
        // One final line feed goes (the line ends anyway); another stays.
        {"set to \"x\".\n\n", {"Output::tracesLines set to \"x\".", "Output::tracesLines + "}},
    };
    std::string prefix = "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z " + std::to_string(getpid()) + " " +
                         std::to_string(static_cast<long>(syscall(SYS_gettid))) + " ";
    // Index of the first line the current case will write; it moves to the end of the file after
    // each case.
    size_t seen = 1;  // the kept line
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        tracesLines(c.text);
        std::vector<std::string> bodies = c.bodies;
        bodies.insert(bodies.begin(), "Output::tracesLines entry");
        bodies.push_back("Output::tracesLines exit");
        std::vector<std::string> l = lines();
        ASSERT_EQ(seen + bodies.size(), l.size());
        for (size_t i = 0; i < bodies.size(); ++i) {
            const std::string &line = l[seen + i];
            EXPECT_TRUE(std::regex_search(line, std::regex(prefix))) << line;
            // The three nested finds step over the time, process and thread, each ended by one
            // space. The rest is compared exactly, so a trailing space as in "+ " counts.
            EXPECT_EQ(bodies[i], line.substr(line.find(' ', line.find(' ', line.find(' ') + 1) + 1) + 1));
        }
        seen = l.size();
    }
}

TEST_F(TraceFile, LinesFromManyThreadsStayWhole) {
    const int threads = 4, each = 200;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([] {
            for (int i = 0; i < each; ++i) returnsValue(i);
        });
    for (std::thread &t : pool) t.join();
    std::vector<std::string> l = lines();
    // 1 + 4 * 200 * 4 = 3201: the kept line and four lines for each call.
    ASSERT_EQ(1u + threads * each * 4, l.size());
    // The pattern must match the whole line, so two lines run together or a line cut short would
    // fail.
    std::regex whole("^\\S+Z \\d+ \\d+ Output::returnsValue (entry|value \\d+|error <null>|exit rc=\\d+)$");
    for (size_t i = 1; i < l.size(); ++i) ASSERT_TRUE(std::regex_match(l[i], whole)) << l[i];
}

// A child forked while another thread is inside the trace service must not
// inherit its locks held.
TEST_F(TraceFile, ChildForkedWhileAnotherThreadTracesCanTrace) {
#if defined(__SANITIZE_ADDRESS__)
    // That sanitizer's allocator does not hold its own lock across fork: a
    // child can hang in malloc whatever the trace service does.
    GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe while another thread allocates";
#endif
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop) returnsValue(1);
    });
    int hung = 0;
    // Where the other thread stands at the moment of a fork is chance, so the fork is repeated.
    // The first hang ends the loop.
    for (int i = 0; i < 30 && hung == 0; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Both calls go into the trace service, so a lock inherited as held would block the
            // child here.
            FW_SetLevels("error");
            returnsValue(2);
            // Leaves without running exit handlers or flushing stdio buffers copied from the
            // parent.
            _exit(0);
        }
        int status = 0;
        int waited = 0;
        // Polls for up to 500 * 10 ms, about 5 seconds, so that a hung child cannot block the test
        // itself.
        while (waitpid(pid, &status, WNOHANG) == 0 && waited < 500) {
            usleep(10000);
            ++waited;
        }
        if (waited == 500) {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise stay as a zombie.
            waitpid(pid, &status, 0);
            hung = 1;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    // Must come before the join, as the thread loops until it sees the flag.
    stop = true;
    busy.join();
    EXPECT_EQ(0, hung) << "a child hung in the trace service";
}

TEST(TraceSink, NullSinkRestoresOutputAndRecordsStopArriving) {
    testsupport::TraceCapture trace;
    returnsNothing(false);
    // Taken before the sink is removed; the same count afterwards shows that nothing more reached
    // the capture.
    size_t seen = trace.records().size();
    FW_SetTraceSink(nullptr, nullptr);
    ::testing::internal::CaptureStderr();
    returnsNothing(false);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen, trace.records().size());
    EXPECT_NE(std::string::npos, err.find(" Output::returnsNothing always\n")) << err;
}

}  // namespace
