// The cache reader against files made by each test, with a recording row
// sink in place of the client library.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "provider/cache_reader.h"
#include "tests/provider/row_sink_stub.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_capture.h"

namespace {

using rowsink::Row;

class CacheReaderTest : public ::testing::Test {
protected:
    // Only names the cache file; it does not exist until a test calls write(), which the
    // missing-cache test relies on. The sink is shared by all tests, so it is replaced here to
    // drop rows and refusals left by an earlier one.
    void SetUp() override {
        path_ = temp_.path("cache.log");
        rowsink::sink() = rowsink::Sink();
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // read() runs. Binary mode keeps "\r\n" as given, and a second call replaces the earlier
    // content.
    void write(const std::string &text) { std::ofstream(path_, std::ios::binary) << text; }

    // Takes widths and columns from the group's own table entry, so group must be one the table
    // knows. Clearing opened_ first means that a true value afterwards was set by this very call.
    int read(gm_neb_attr_group_e group, bool statusRow = false, const char *path = nullptr) {
        const GmGroupEntry *groupEntry = gm_group_by_id(group);
        opened_ = false;
        return setValsFromCache("req7", path ? path : path_.c_str(), groupEntry->widths, groupEntry->columns,
                                group, statusRow, &opened_);
    }
    const std::vector<Row> &rows() const { return rowsink::sink().rows; }

    testsupport::TempDir temp_;
    std::string path_;
    bool opened_ = false;
};

TEST_F(CacheReaderTest, GivesOneRowPerLineWithTheGroupsValueCount) {
    // Four lines but two rows: the line without a separator and the empty one are skipped. In
    // "j;k" the last value goes to the last column, the columns between stay empty, and the
    // carriage return is dropped.
    write("a;b;c;d;e;f;g;h;i\nno separator\n\nj;k\r\n");
    EXPECT_EQ(GM_RC_SEND_ROWS, read(GM_EPOCH));
    EXPECT_TRUE(opened_);
    ASSERT_EQ(2u, rows().size());
    EXPECT_EQ((Row{"a", "b", "c", "d", "e", "f", "g", "h", "i"}), rows()[0]);
    EXPECT_EQ((Row{"j", "", "", "", "", "", "", "", "k"}), rows()[1]);
    EXPECT_EQ("req7", rowsink::sink().ids[1]);

    rowsink::sink() = rowsink::Sink();
    write("1;2;3;4;5;6;7;8;9;10;11;12\n");
    EXPECT_EQ(GM_RC_SEND_ROWS, read(GM_PACKET_REFERENCES));
    ASSERT_EQ(1u, rows().size());
    // Twelve values fill the first twelve columns and the thirteenth is a fixed "1"; the row for a
    // missing cache carries "2" there instead.
    EXPECT_EQ((Row{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "1"}), rows()[0]);
}

// An existing but empty cache counts as a successful answer, unlike a missing one, which gives a
// code of its own for this group.
TEST_F(CacheReaderTest, AnEmptyFileGivesNoRowsAndSuccess) {
    testsupport::TraceCapture trace;
    write("");
    EXPECT_EQ(GM_RC_SEND_ROWS, read(GM_EPOCH_ALL));
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(trace.contains("Cache file was read successfully"));
}

TEST_F(CacheReaderTest, ALineOverTheBufferIsParsedInPieces) {
    // 4095 characters of the first piece hold two separators; the rest of
    // the line is a piece of its own.
    std::string first = "a;b;" + std::string(4095 - 4, 'x');
    // The first piece is "a;b;" plus 4091 x, 4095 characters in all. What follows has a separator
    // of its own, so it becomes a second row instead of being skipped.
    write(first + "tail;end\n");
    EXPECT_EQ(GM_RC_SEND_ROWS, read(GM_EPOCH));
    ASSERT_EQ(2u, rows().size());
    EXPECT_EQ("a", rows()[0][0]);
    EXPECT_EQ("b", rows()[0][1]);
    EXPECT_EQ(std::string(50, 'x'), rows()[0][8]);  // last column, width 50
    EXPECT_EQ("tail", rows()[1][0]);
    EXPECT_EQ("end", rows()[1][8]);
}

// One group with the code it must return on failure; trace may be null where a test does not
// compare the message.
struct RefusalCase {
    gm_neb_attr_group_e group;
    GmResultCode refusedCode;
    const char *trace;
};

TEST_F(CacheReaderTest, ARefusedRowMakesTheWholeAnswerTheGroupsCode) {
    // Rows after a refused one cannot make the answer whole again: the
    // library may have lost the earlier rows with its buffer.
    const RefusalCase cases[] = {
        {GM_EPOCH, GM_RC_EPOCH_FAILED, "Error setting Epoch attribute values"},
        {GM_EPOCH_ALL, GM_RC_EPOCH_ALL_FAILED, "Error setting attribute Epoch_All values"},
        {GM_PACKET_REFERENCES, GM_RC_PACKET_REFERENCES_FAILED, "Error setting Pkt_Refs attribute values"},
    };
    // Written once for all nine passes, since reading leaves the file in place.
    write("a;1\nb;2\nc;3\n");
    for (const RefusalCase &c : cases) {
        for (int refused : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.trace) + ", row " + std::to_string(refused) + " refused");
            testsupport::TraceCapture trace;
            rowsink::sink() = rowsink::Sink();
            // Refusals are given as row indexes from 0, and the sink records a refused row too.
            // With 1 refused, rows 0 and 1 are recorded and "c;3" is never offered, hence the
            // expected count of refused + 1.
            rowsink::sink().refuse = {refused};
            EXPECT_EQ(c.refusedCode, read(c.group));
            EXPECT_EQ(static_cast<size_t>(refused) + 1, rows().size())
                << "nothing is read after the refused row";
            std::vector<std::string> m = trace.messages("pw_client::setValsFromCache");
            EXPECT_EQ(1, std::count(m.begin(), m.end(), std::string(c.trace)));
            EXPECT_FALSE(trace.contains("Cache file was read successfully"));
        }
    }
}

// The file exists and holds a valid line, so opened_ staying false and the fixed row show that the
// cache was not touched. Only Epoch_All has such a row; the other two groups give
// GM_RC_NOT_FORMED.
TEST_F(CacheReaderTest, StatusRowModeGivesTheFixedRowWithoutReading) {
    write("a;b\n");
    EXPECT_EQ(GM_RC_SEND_ROWS, read(GM_EPOCH_ALL, true));
    EXPECT_FALSE(opened_);
    ASSERT_EQ(1u, rows().size());
    EXPECT_EQ((Row{"", "", "", "", "", "", "", "", "", "", "", "2"}), rows()[0]);

    // Index 1 because the sink was not reset and still holds the first row. The refused row brings
    // the count to 2, and the two calls that form nothing leave it there.
    rowsink::sink().refuse = {1};
    EXPECT_EQ(GM_RC_EPOCH_ALL_FAILED, read(GM_EPOCH_ALL, true));
    EXPECT_EQ(GM_RC_NOT_FORMED, read(GM_EPOCH, true));
    EXPECT_EQ(GM_RC_NOT_FORMED, read(GM_PACKET_REFERENCES, true));
    EXPECT_EQ(2u, rows().size());
}

TEST_F(CacheReaderTest, AMissingCacheIsCodeOneOrTheMissingCacheRow) {
    testsupport::TraceCapture trace;
    EXPECT_EQ(GM_RC_CACHE_MISSING, read(GM_EPOCH));
    EXPECT_EQ(GM_RC_CACHE_MISSING, read(GM_EPOCH_ALL));
    EXPECT_FALSE(opened_);
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(trace.contains("Cache " + path_ + " not found"));

    // Packet_References differs from the Epoch groups: a missing cache is answered with a row, and
    // the call fails only if the sink refuses that row.
    EXPECT_EQ(GM_RC_SEND_ROWS, read(GM_PACKET_REFERENCES));
    ASSERT_EQ(1u, rows().size());
    EXPECT_EQ((Row{"", "", "", "", "", "", "", "", "", "", "", "", "2"}), rows()[0]);
    rowsink::sink().refuse = {1};
    EXPECT_EQ(GM_RC_PACKET_REFERENCES_FAILED, read(GM_PACKET_REFERENCES));
}

TEST_F(CacheReaderTest, OnlyRegularFilesAreReadAndLinksAreNotFollowed) {
    std::string target = temp_.path("target.log");
    // The target holds a parsable line, so following the link would show up as a row.
    std::ofstream(target) << "a;b\n";
    ASSERT_EQ(0, symlink(target.c_str(), path_.c_str()));
    EXPECT_EQ(GM_RC_CACHE_MISSING, read(GM_EPOCH));

    std::string fifo = temp_.path("fifo.log");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // The fifo has no writer, so an ordinary blocking open for reading would hang the test here.
    EXPECT_EQ(GM_RC_CACHE_MISSING, read(GM_EPOCH, false, fifo.c_str()));  // and does not block
    EXPECT_EQ(GM_RC_CACHE_MISSING, read(GM_EPOCH, false, temp_.path("").c_str()));  // a directory
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(opened_);
}

TEST_F(CacheReaderTest, AReadErrorIsNotSuccess) {
    // A regular file whose first read fails.
    const char *unreadable = "/proc/self/mem";
    const RefusalCase cases[] = {
        {GM_EPOCH, GM_RC_EPOCH_FAILED, nullptr},
        {GM_EPOCH_ALL, GM_RC_EPOCH_ALL_FAILED, nullptr},
        {GM_PACKET_REFERENCES, GM_RC_PACKET_REFERENCES_FAILED, nullptr}};
    for (const RefusalCase &c : cases) {
        testsupport::TraceCapture trace;
        EXPECT_EQ(c.refusedCode, read(c.group, false, unreadable));
        // Opening succeeded and only the read failed, so opened_ is true even though the result is
        // the group's failure code.
        EXPECT_TRUE(opened_);
        EXPECT_TRUE(trace.contains("I/O error while feof(/proc/self/mem)"));
        EXPECT_FALSE(trace.contains("Cache file was read successfully"));
    }
}

TEST_F(CacheReaderTest, TracesTheFileAndEachLineAsRead) {
    testsupport::TraceCapture trace;
    write("a;b\r\n");
    EXPECT_EQ(GM_RC_SEND_ROWS, read(GM_EPOCH));
    std::vector<std::string> m = trace.messages("pw_client::setValsFromCache");
    // Exactly three messages, one per stage; the check must stop the test on a mismatch because
    // the lines below index m.
    ASSERT_EQ(3u, m.size());
    EXPECT_EQ("Parsing cache " + path_, m[0]);
    EXPECT_EQ(0u, m[1].find("Parsing line a;b\r")) << "the line as read, line end included";
    EXPECT_EQ("Cache file was read successfully", m[2]);
}

}  // namespace
