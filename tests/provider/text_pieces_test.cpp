// The provider's text handling: the tail slide, line splitting into
// columns, reading lines in pieces, and bounded formatting.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "provider/bounded_format.h"
#include "provider/group_table.h"
#include "provider/line_reader.h"
#include "provider/line_split.h"
#include "provider/slide_tail.h"

namespace {

// The tail starts at pos and moves by shift bytes: "abcdef" with pos 2 and shift -1 puts "cdef" at
// offset 1, giving "acdef".
struct SlideCase {
    const char *text;
    unsigned pos;
    long shift;
    const char *expected;  // the buffer's bytes up to the first terminator
};

// The overlapping case needs a copy that respects overlap: a plain forward byte loop would reread
// bytes it had just written and give "abcdcdcd" instead of "abcdcdef".
TEST(SlideTail, MovesTheTailWithItsTerminator) {
    const SlideCase cases[] = {
        {"abc;defg", 4, -4, "defg"},       // the reader's use: drop "abc;"
        {"abcdef", 2, -1, "acdef"},        // overwrites the byte in front
        {"abcdef", 2, 2, "abcdcdef"},      // overlapping copy to the right
        {"abcdef", 0, 3, "abcabcdef"},     // the bytes left behind keep their content
        {"abcdef", 3, 0, "abcdef"},
        {"abc", 3, -3, ""},                // only the terminator moves
        {"x;", 2, -2, ""},
    };
    for (const SlideCase &c : cases) {
        // The zero fill would hide a stray zero written past the text; the next test fills with
        // '#' to show one.
        char buffer[32] = {};
        memcpy(buffer, c.text, strlen(c.text) + 1);
        gm_slide_tail(buffer, c.pos, c.shift);
        EXPECT_STREQ(c.expected, buffer) << c.text << " pos " << c.pos << " shift " << c.shift;
    }
}

TEST(SlideTail, RightShiftLeavesTheRoomUntouchedPastTheText) {
    char buffer[16];
    memset(buffer, '#', sizeof buffer);
    memcpy(buffer, "ab", 3);
    gm_slide_tail(buffer, 1, 4);  // "b\0" moves to 5..6
    // Explicit lengths carry the comparison past the embedded terminators; without them both
    // strings would end at "ab".
    EXPECT_EQ(std::string("ab\0##b\0#", 8), std::string(buffer, 8));
}

// Splits text with the widths and column count of the group's table entry and returns every
// column, even when no row was given. The text and its terminator must fit in the 4096 bytes of
// line.
std::vector<std::string> split(const std::string &text, gm_neb_attr_group_e group, bool *gave) {
    const GmGroupEntry *groupEntry = gm_group_by_id(group);
    static char line[4096];
    memcpy(line, text.c_str(), text.size() + 1);
    // Static so that the fields survive from one call to the next, which the test for leftover
    // values relies on.
    static GmRow row;
    *gave = gm_split_line(line, groupEntry->widths, groupEntry->columns, &row);
    std::vector<std::string> values;
    for (int j = 0; j < groupEntry->columns; ++j) values.push_back(row.fields[j]);
    return values;
}

struct SplitCase {
    const char *name;
    gm_neb_attr_group_e group;
    std::string line;
    bool gives;
    std::vector<std::string> values;  // when it gives a row
};

// The last column takes whatever follows the last separator used. In "first;last" that is "last",
// and the columns between stay empty. With twelve columns, eleven separators are used up and
// "XY;13" remains, which a width of one character cuts to "X".
TEST(SplitLine, TakesColumnsAsTheCacheGrammarSays) {
    const std::string w300(300, 'w');
    const SplitCase cases[] = {
        {"full Epoch line", GM_EPOCH, "a;b;c;d;e;f;g;h;i\n", true,
         {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
        {"one separator fills the first and last columns", GM_EPOCH, "first;last\n", true,
         {"first", "", "", "", "", "", "", "", "last"}},
        {"extra fields stay in the last column, cut to its width", GM_EPOCH_ALL,
         "1;2;3;4;5;6;7;8;9;10;11;XY;13\n", true,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "X"}},
        {"CR and LF never reach the last value", GM_EPOCH, "a;b;c;d;e;f;g;h;i\r\n", true,
         {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
        {"a CR inside the last field is dropped too", GM_EPOCH, "a;b;c;d;e;f;g;h;x\ry\n", true,
         {"a", "b", "c", "d", "e", "f", "g", "h", "xy"}},
        {"empty fields are empty values", GM_EPOCH, ";;;;;;;;\n", true,
         {"", "", "", "", "", "", "", "", ""}},
        {"an over-wide field is cut and the next starts after its own separator", GM_EPOCH,
         w300 + ";b;123456789012345;d;e;f;g;h;i", true,
         {std::string(256, 'w'), "b", "123456789012", "d", "e", "f", "g", "h", "i"}},
        {"a separator in the CR-only remainder", GM_EPOCH, "a;\r\n", true,
         {"a", "", "", "", "", "", "", "", ""}},
        {"no separator gives no row", GM_EPOCH, "no separator here\n", false, {}},
        {"an empty line gives no row", GM_EPOCH_ALL, "\n", false, {}},
        {"Packet_References keeps its wide columns", GM_PACKET_REFERENCES,
         std::string(1100, 'c') + ";p;st;" + std::string(40, 'm') + ";r;s;h;f;s;d;src;note\n", true,
         {std::string(1023, 'c'), "p", "st", std::string(32, 'm'), "r", "s", "h", "f", "s", "d",
          "src", "note"}},
    };
    for (const SplitCase &c : cases) {
        bool gave = false;
        std::vector<std::string> values = split(c.line, c.group, &gave);
        EXPECT_EQ(c.gives, gave) << c.name;
        // Without a row the fields have no expected content, so only the flag is checked.
        if (c.gives) {
            EXPECT_EQ(c.values, values) << c.name;
        }
    }
}

// The first call fills all nine columns of the static row; if the second did not clear the middle
// ones, "b" to "h" would show up again.
TEST(SplitLine, ColumnsWithoutAFieldNeverKeepThePreviousRowsValues) {
    bool gave = false;
    split("a;b;c;d;e;f;g;h;i\n", GM_EPOCH, &gave);
    std::vector<std::string> values = split("x;y\n", GM_EPOCH, &gave);
    EXPECT_EQ((std::vector<std::string>{"x", "", "", "", "", "", "", "", "y"}), values);
}

class LineReaderTest : public ::testing::Test {
protected:
    // Reads text through a pipe (so reads come in the pipe's pieces) with a
    // line buffer of the given capacity.
    std::vector<std::string> readAll(const std::string &text, size_t capacity = 4096) {
        int fds[2];
        EXPECT_EQ(0, pipe(fds));
        // All of the text is written before anything is read, so it must fit in the pipe's buffer
        // or this call would block for good. The longest text here is 8206 bytes.
        EXPECT_EQ(static_cast<ssize_t>(text.size()), write(fds[1], text.data(), text.size()));
        // Once the write end is closed, the reader meets the end of input after the last byte;
        // left open, the final read would wait forever.
        close(fds[1]);
        GmLineReader reader;
        gm_line_reader_init(&reader, fds[0]);
        std::vector<std::string> lines;
        std::vector<char> line(capacity);
        size_t length = 0;
        GmReadResult got;
        while ((got = gm_read_line(&reader, line.data(), capacity, &length)) == GM_READ_LINE)
            lines.push_back(std::string(line.data(), length));
        // The loop also stops on an error, so this tells a complete read from a broken one.
        EXPECT_EQ(GM_READ_END, got);
        close(fds[0]);
        return lines;
    }
};

// The CR stays in the line, since removing it is left to the splitting step. A last line without a
// line feed still counts, while empty input gives no line at all.
TEST_F(LineReaderTest, SplitsAfterEachLineFeedAndKeepsIt) {
    EXPECT_EQ((std::vector<std::string>{"a;b\n", "\n", "c\r\n", "tail"}), readAll("a;b\n\nc\r\ntail"));
    EXPECT_TRUE(readAll("").empty());
}

TEST_F(LineReaderTest, LongLinesComeInPiecesOfCapacityLessOne) {
    // 8200 characters come as 4095 + 4095 + 10, and the line feed joins the third piece.
    std::string longLine(4095 * 2 + 10, 'x');
    std::vector<std::string> lines = readAll(longLine + "\nnext\n");
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(std::string(4095, 'x'), lines[0]);
    EXPECT_EQ(std::string(4095, 'x'), lines[1]);
    EXPECT_EQ(std::string(10, 'x') + "\n", lines[2]);
    EXPECT_EQ("next\n", lines[3]);
    // A line of exactly capacity - 1 characters leaves its LF as a piece.
    EXPECT_EQ((std::vector<std::string>{"abc", "\n"}), readAll("abc\n", 4));
}

// -1 is never a valid descriptor, so the read fails at once and must be told apart from the end of
// input.
TEST(LineReader, ReportsAReadError) {
    GmLineReader reader;
    gm_line_reader_init(&reader, -1);
    char line[16];
    size_t length = 0;
    EXPECT_EQ(GM_READ_ERROR, gm_read_line(&reader, line, sizeof line, &length));
}

// Seven characters and the terminator fill the buffer exactly. One more digit needs nine bytes, so
// gm_format returns false and leaves an empty text.
TEST(BoundedFormat, FormsWholeTextsOnly) {
    char buffer[8];
    EXPECT_TRUE(gm_format(buffer, sizeof buffer, "%s%d", "abc", 1234));  // 7 characters
    EXPECT_STREQ("abc1234", buffer);
    EXPECT_FALSE(gm_format(buffer, sizeof buffer, "%s%d", "abc", 12345));
    EXPECT_STREQ("", buffer);  // never a cut text

    // Unlike gm_format, gm_copy_cut keeps what fits: seven of the ten digits. The shorter copy
    // after it must write its own terminator, or the old "23456" would follow "ab".
    gm_copy_cut(buffer, sizeof buffer, "0123456789");
    EXPECT_STREQ("0123456", buffer);
    gm_copy_cut(buffer, sizeof buffer, "ab");
    EXPECT_STREQ("ab", buffer);
}

TEST(GroupTable, FindsGroupsByHandleText) {
    std::string copy = "myh3";  // compared by content, not by pointer
    // An ASSERT, because the next line dereferences the result.
    ASSERT_NE(nullptr, gm_group_by_handle(copy.c_str()));
    EXPECT_EQ(GM_PACKET_REFERENCES, gm_group_by_handle(copy.c_str())->group);
    EXPECT_EQ(nullptr, gm_group_by_handle("myh4"));
    EXPECT_EQ(nullptr, gm_group_by_handle(nullptr));
}

}  // namespace
