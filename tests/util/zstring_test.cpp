/*
 * Checks a growable C string: how text, length, capacity and percent increment change under
 * construction, copying, appending, reserving and assignment, and what remains when memory is
 * refused. expectString compares text, length and capacity together, and filled() prepares a
 * string of a chosen length and capacity. Many tests are tables whose rows hold a small callable
 * to run on a string. The growth rules differ by operation: appending adds slack, copy and
 * setLength take the exact need, and reserve adds the percent increment. Refusals come from a
 * scoped guard or from a global gate that must be put back afterwards.
 */
#include "util/zstring.h"

#include <limits.h>

#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/failing_alloc.h"
#include "util/mapped_block.h"
#include "util/mem.h"

using ZUN::String;

namespace {

// Suits strings without embedded NULs, because size() is compared with strlen. A null text ends
// this helper before anything reads it, but the calling test goes on.
void expectString(const String &s, const char *text, int capacity) {
    ASSERT_NE(nullptr, s.c_str());
    EXPECT_STREQ(text, s.c_str());
    EXPECT_EQ(static_cast<int>(strlen(text)), s.size());
    EXPECT_EQ(capacity, s.capacity());
}

// length must not exceed capacity; otherwise the appends grow the string and the capacity asked
// for is lost.
String filled(int length, int capacity) {
    String s(capacity);
    for (int i = 0; i < length; ++i) s.append('x');
    return s;
}

TEST(StringTest, ConstructorsSetTextLengthAndCapacity) {
    String withIncrement("abc");
    withIncrement.setPercentIncrement(100);
    // Null text gives capacity 0, unlike the default constructor's 31. A prefix longer than the
    // text is cut to the text, so ("abc", 10) has capacity 3.
    struct Case {
        const char *what;
        std::function<String()> make;
        const char *text;
        int capacity;
    } cases[] = {
        {"default", [] { return String(); }, "", 31},
        {"capacity", [] { return String(5); }, "", 5},
        {"zero capacity", [] { return String(0); }, "", 0},
        {"text", [] { return String("hello"); }, "hello", 5},
        {"null text", [] { return String(static_cast<const char *>(nullptr)); }, "", 0},
        {"prefix shorter", [] { return String("abc", 2); }, "ab", 2},
        {"prefix longer", [] { return String("abc", 10); }, "abc", 3},
        {"prefix zero", [] { return String("abc", 0); }, "", 0},
        {"prefix of null", [] { return String(nullptr, 4); }, "", 0},
        {"copy keeps capacity", [] { String o(40); o.copy("xy"); return String(o); }, "xy", 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        String s = c.make();
        expectString(s, c.text, c.capacity);
        EXPECT_EQ(0, s.percentIncrement());
    }
    // A copy takes the source's capacity but not its increment: 100 in the source reads 0 here.
    EXPECT_EQ(0, String(withIncrement).percentIncrement());
}

TEST(StringTest, AppendGrowthSteps) {
    // A character grows the block only when it is full: 31 of 31 becomes 31 + 32 = 63. Text grows
    // it as soon as the new length reaches the capacity, and by the text's own length: 28 + 3
    // reaches 31, giving 31 + 3 = 34, while 27 + 3 = 30 stays. Into an empty string of capacity 2,
    // eight characters give 2 + 8 = 10.
    struct Case {
        const char *what;
        int length, capacity;  // before
        std::function<void(String &)> op;
        int size, newCapacity;  // after
    } cases[] = {
        {"char into room", 30, 31, [](String &s) { s.append('y'); }, 31, 31},
        {"char when full grows by 32", 31, 31, [](String &s) { s.append('y'); }, 32, 63},
        {"text that just fills grows by its length", 28, 31, [](String &s) { s.append("abc"); }, 31, 34},
        {"text that fits", 27, 31, [](String &s) { s.append("abc"); }, 30, 31},
        {"counted text that fills", 28, 31, [](String &s) { s.append("abcdef", 3); }, 31, 34},
        {"null text", 28, 31, [](String &s) { s.append(static_cast<const char *>(nullptr)); }, 28, 31},
        {"null counted text", 28, 31, [](String &s) { s.append(nullptr, 3); }, 28, 31},
        {"long text into empty", 0, 2, [](String &s) { s.append("abcdefgh"); }, 8, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        String s = filled(c.length, c.capacity);
        c.op(s);
        EXPECT_EQ(c.size, s.size());
        EXPECT_EQ(c.newCapacity, s.capacity());
        // The terminator has to stand exactly at the new length, whichever path was taken.
        EXPECT_EQ(static_cast<size_t>(c.size), strlen(s.c_str()));
    }
}

TEST(StringTest, AppendKeepsContentAcrossGrowth) {
    // Capacity 0 makes the very first append grow. Each round adds 4 characters by three different
    // overloads, 800 in all, so growth is met at many fill levels.
    String s(0);
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        s.append('a' + i % 26);
        s.append("-");
        s.append("xyz", 2);
        expected += static_cast<char>('a' + i % 26);
        expected += "-xy";
    }
    EXPECT_EQ(expected, s.c_str());
    EXPECT_EQ(static_cast<int>(expected.size()), s.size());
}

TEST(StringTest, NumbersAppendAsPrintfWould) {
    // Hex output is upper case and padded to two digits. INT_MIN is the longest decimal, 11
    // characters with its sign.
    struct Case {
        std::function<void(String &)> op;
        const char *text;
    } cases[] = {
        {[](String &s) { s.appendItoa(-5); }, "-5"},
        {[](String &s) { s.appendItoa(0); }, "0"},
        {[](String &s) { s.appendItoa(INT_MIN); }, "-2147483648"},
        {[](String &s) { s.appendItoa(INT_MAX); }, "2147483647"},
        {[](String &s) { s.appendXtoa(10); }, "0A"},
        {[](String &s) { s.appendXtoa(0); }, "00"},
        {[](String &s) { s.appendXtoa(0xE9); }, "E9"},
        {[](String &s) { s.append(0x141); }, "A"},  // low byte only
    };
    for (const Case &c : cases) {
        // The leading "=" shows that the number is added behind existing text and does not replace
        // it.
        String s("=");
        c.op(s);
        EXPECT_EQ(std::string("=") + c.text, s.c_str());
    }
}

TEST(StringTest, CopyAndSetLengthGrowToExactNeed) {
    String s(4);
    // Seven characters do not fit in 4, and the capacity becomes 7, with none of the slack that
    // append adds.
    s.copy("abcdefg");
    expectString(s, "abcdefg", 7);
    s.copy("xy");
    expectString(s, "xy", 7);  // never shrinks
    s.copy("abcdefghij", 3);
    expectString(s, "abc", 7);
    s.copy("abcdefghijkl", 9);
    expectString(s, "abcdefghi", 9);
    // Null empties the text but keeps the block, so the capacity is still 9.
    s.copy(nullptr);
    expectString(s, "", 9);
    s.copy("abc");
    s.copy(nullptr, 2);
    expectString(s, "", 9);

    s.copy("abc");
    s.setLength(1);
    expectString(s, "a", 9);
    // expectString would not do here: growing the length says nothing about the characters between
    // the old end and the new one, and the NUL written at index 1 could end strlen early. Length,
    // capacity and the final terminator are checked on their own.
    s.setLength(12);
    EXPECT_EQ(12, s.size());
    EXPECT_EQ(12, s.capacity());
    EXPECT_EQ('\0', s.c_str()[12]);
    s.setLength(0);
    expectString(s, "", 12);
}

TEST(StringTest, AssignmentTakesCapacityButKeepsOwnIncrement) {
    String big(50);
    big.copy("long text");
    String small(5);
    small.setPercentIncrement(100);

    small = big;
    expectString(small, "long text", 50);
    // The increment belongs to the target and survives, although text and capacity are replaced.
    EXPECT_EQ(100, small.percentIncrement());
    EXPECT_NE(big.c_str(), small.c_str());  // never shared

    // A larger block keeps its size but counts the source's capacity.
    String source("tiny");
    big = source;
    expectString(big, "tiny", 4);
    big.append('!');  // length 4 == capacity 4: grows by 32 from 4
    expectString(big, "tiny!", 36);

    const String &same = big;
    // Self-assignment: the text must not be cleared or released before it has been read.
    big = same;
    expectString(big, "tiny!", 36);
}

TEST(StringTest, ReserveAddsPercentIncrement) {
    // Past the present capacity the new one is n + (n * percent + 50) / 100 in whole numbers, so 1
    // percent of 1 gives 1 + 51 / 100 = 1. When n already fits, nothing changes whatever the
    // percentage.
    struct Case {
        int percent, capacity, n, expected;
    } cases[] = {
        {100, 31, 1000, 2000},
        {0, 31, 1000, 1000},
        {-3, 31, 100, 100},  // negative increment is stored as 0
        {50, 31, 101, 152},  // 101 + (5050 + 50) / 100
        {10, 31, 104, 114},  // 104 + (1040 + 50) / 100, truncated
        {100, 31, 31, 31},   // enough room already
        {100, 31, 10, 31},
        {1, 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << "% " << c.capacity << " reserve " << c.n);
        String s(c.capacity);
        // Cut to the capacity, since a longer text would make copy grow the block before reserve
        // is tried. The row with capacity 0 starts empty.
        s.copy("ab", c.capacity < 2 ? c.capacity : 2);
        std::string before = s.c_str();
        s.setPercentIncrement(c.percent);
        s.reserve(c.n);
        ASSERT_NE(nullptr, s.c_str());
        EXPECT_EQ(c.expected, s.capacity());
        EXPECT_EQ(before, s.c_str());
    }
}

// With 100 percent the product n * 100 leaves 32 bits past ~21.5 million
// characters; the capacity must still cover n.
TEST(StringTest, ReserveBeyondThirtyTwoBitProduct) {
    // 22,000,000 * 100 is 2,200,000,000, above INT_MAX at 2,147,483,647. The right result is
    // 44,000,000.
    const int n = 22000000;
    String s;
    s.setPercentIncrement(100);
    s.reserve(n);
    ASSERT_NE(nullptr, s.c_str());
    EXPECT_EQ(2 * n, s.capacity());
    s.setLength(n);
    // Fills indexes 0 to n - 1 and leaves the terminator that setLength put at n.
    memset(s.data(), 'q', n);
    s.append("end");
    EXPECT_EQ(n + 3, s.size());
    // Starting exactly at n, the appended text proves that the length and not a scan decided where
    // it went, and that the block covers it.
    EXPECT_STREQ("end", s.c_str() + n);
}

TEST(StringTest, CapacityBeyondIntIsAnAllocationFailure) {
    struct Case {
        int percent, n;
    } cases[] = {
        {0, INT_MAX},    // the terminator does not fit
        {50, INT_MAX},   // nor with an increment
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        String s("kept");
        s.setPercentIncrement(c.percent);
        // Serves as a counter. It is set up after s has its text, so that allocation is not
        // counted.
        testsupport::FailingAlloc count;
        s.reserve(c.n);
        EXPECT_EQ(nullptr, s.c_str());
        EXPECT_EQ(0, count.allocations()) << "must not even try";
    }
    // The capacity constructor keeps the same limit as reserve.
    EXPECT_EQ(nullptr, String(INT_MAX).c_str());
}

// A reservation whose increment would pass the int range takes the largest
// capacity that still fits (its block is INT_MAX bytes with the terminator)
// in place of losing the text.  The block is refused here: no test holds
// 2 GB.
TEST(StringTest, ReservationPastIntFallsBackToTheLargestCapacity) {
    // Static because the gate below is a lambda without captures, as conversion to a plain
    // function pointer requires, and a static can be used without capturing it.
    static size_t requested;
    requested = 0;
    String s("kept");
    s.setPercentIncrement(100);
    // Installed after s has its block, so the growth is what it refuses by returning 0.
    zun_alloc_gate_fn previous = zun_set_alloc_gate([](size_t size) {
        requested = size;
        return 0;
    });
    s.reserve(1100000000);  // doubled it passes INT_MAX
    // The gate is global, so it is put back before the checks and before other strings need
    // memory.
    zun_set_alloc_gate(previous);
    EXPECT_EQ(static_cast<size_t>(INT_MAX), requested);
    EXPECT_EQ(nullptr, s.c_str());  // as after any refused growth
}

// A large block is a mapping of its own: it grows keeping its text, a
// refused growth loses the text as on the heap, and a released block is
// taken up again by the next large string instead of a fresh mapping.
TEST(StringTest, LargeBlocksGrowKeepTheirTextAndAreReused) {
    const int large = 1 << 20;
    {
        String s(large);
        ASSERT_NE(nullptr, s.c_str());
        // 100,000 characters fit within the 1,048,576 reserved, so neither this nor the append
        // moves the block.
        s.copy(std::string(100000, 'a').c_str());
        s.append("end");
        s.reserve(8 * large);  // well past the first mapping
        ASSERT_NE(nullptr, s.c_str());
        EXPECT_EQ(8 * large, s.capacity());
        EXPECT_EQ(std::string(100000, 'a') + "end", s.c_str());
    }
    // Leaving the scope released the block of at least 8 * large bytes, which is now held as a
    // spare. The next scope depends on it and must come after this one.
    EXPECT_GE(ZUN::spareMappedBytes(), static_cast<size_t>(8 * large));
    {
        // From the heap into a mapping: the text moves once.
        String s("small");
        s.reserve(large);
        EXPECT_STREQ("small", s.c_str());
        // Zero means the whole spare went to s, though s needs just an eighth of it.
        EXPECT_EQ(0u, ZUN::spareMappedBytes()) << "the spare was not taken up";
    }
    struct Case {
        const char *name;
        std::function<void(String &)> grow;
    } cases[] = {
        {"mapped growth", [](String &s) { s.reserve(4 * large); }},
        {"into a mapping", [](String &s) { s.setLength(large); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first letter of the row's name picks the start: "m" begins in a mapping, the other
        // row in a small block of 100, so refusal is tried from both.
        String s(c.name[0] == 'm' ? large : 100);
        testsupport::FailingAlloc fail(1);
        c.grow(s);
        // One request and no second try after the refusal.
        EXPECT_EQ(1, fail.allocations());
        EXPECT_EQ(nullptr, s.c_str());
    }
}

TEST(StringTest, ToUpperChangesOnlyAsciiLowerCase) {
    // The backquote is the code just before "a" and the brace the one just after "z", so both
    // edges of the range are tested, along with a byte above 127.
    String s("abz-AZ_09\xe9{`");
    s.toUpper();
    EXPECT_STREQ("ABZ-AZ_09\xe9{`", s.c_str());
    // Only the counted characters change.
    String t("abcd");
    t.setLength(2);
    t.toUpper();
    EXPECT_STREQ("AB", t.c_str());
    // setLength(2) put a NUL at index 2, but the old fourth character is still in the block and
    // must stay lower case.
    EXPECT_EQ('d', t.c_str()[3]);
}

TEST(StringTest, SearchesCheckFromAndScan) {
    String s("abcabc, d");
    // A start index is valid from 0 to size() - 1 and is checked before the scan. The comma is at
    // 6, the space at 7, "d" at 8, and the size is 9. Hence even an empty text is not found at 9,
    // nor in an empty string.
    struct Case {
        const char *what;
        int got, expected;
    } cases[] = {
        {"char", s.indexOf('b'), 1},
        {"char from", s.indexOf('b', 2), 4},
        {"char low byte", s.indexOf(0x100 + 'c'), 2},
        {"char missing", s.indexOf('z'), -1},
        {"char from negative", s.indexOf('a', -1), -1},
        {"char from size", s.indexOf('a', s.size()), -1},
        {"text", s.indexOf("ca"), 2},
        {"text from", s.indexOf("bc", 2), 4},
        {"text missing", s.indexOf("cc"), -1},
        {"empty text", s.indexOf(""), 0},
        {"empty text from", s.indexOf("", 3), 3},
        {"empty text at size", s.indexOf("", s.size()), -1},
        {"empty text in empty", String("").indexOf(""), -1},
        {"char in empty", String().indexOf('a'), -1},
        {"first of", s.findFirstOf(" ,", 0), 6},
        {"first of from", s.findFirstOf("a", 1), 3},
        {"first of missing", s.findFirstOf("xyz", 0), -1},
        {"first of empty set", s.findFirstOf("", 0), -1},
        {"first of bad from", s.findFirstOf("a", 9), -1},
        {"first not of", s.findFirstNotOf("abc", 0), 6},
        {"first not of from", s.findFirstNotOf("abc", 7), 7},
        {"first not of all in set", String("  ").findFirstNotOf(" ", 0), -1},
        {"first not of empty set", s.findFirstNotOf("", 2), 2},
    };
    for (const Case &c : cases) EXPECT_EQ(c.expected, c.got) << c.what;
}

TEST(StringTest, Substrings) {
    String s("abc");
    // A start outside the text returns a default string, seen by its capacity of 31. A valid start
    // gives a capacity equal to the resulting length, even 0, and a count past the end is cut to
    // what is left.
    struct Case {
        const char *what;
        String got;
        const char *text;
        int capacity;
    } cases[] = {
        {"before start", s.substr(-1), "", 31},
        {"at size", s.substr(s.size()), "", 31},
        {"counted at size", s.substr(3, 1), "", 31},
        {"to end", s.substr(1), "bc", 2},
        {"count past end", s.substr(1, 100), "bc", 2},
        {"count", s.substr(0, 1), "a", 1},
        {"zero count", s.substr(1, 0), "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expectString(c.got, c.text, c.capacity);
    }
}

// After a failed allocation the text is null; the writes that need it are
// skipped and the length stays.
TEST(StringTest, FailedAllocationLeavesNullText) {
    // One lost string goes through all of these rows in turn, so each operation has to leave the
    // lost state as it found it.
    struct Case {
        const char *what;
        std::function<void(String &)> op;
    } ops[] = {
        {"copy", [](String &s) { s.copy("abc"); }},
        {"copy counted", [](String &s) { s.copy("abc", 2); }},
        {"copy null", [](String &s) { s.copy(nullptr); }},
        {"append char", [](String &s) { s.append('x'); }},
        {"append text", [](String &s) { s.append("xyz"); }},
        {"append counted", [](String &s) { s.append("xyz", 2); }},
        {"append number", [](String &s) { s.appendItoa(12); }},
        {"assign", [](String &s) { s = String("other"); }},
        {"set length", [](String &s) { s.setLength(1); }},
        {"reserve", [](String &s) { s.reserve(10); }},
        {"reserve more", [](String &s) { s.reserve(100); }},
        {"upper", [](String &s) { s.toUpper(); }},
    };

    // Lost while growing: the full string cannot take one more character.
    String s = filled(31, 31);
    EXPECT_FALSE(s.failed());
    {
        testsupport::FailingAlloc fail(1);
        s.append('y');
        EXPECT_EQ(1, fail.failures());
    }
    EXPECT_EQ(nullptr, s.c_str());
    EXPECT_TRUE(s.failed());
    // The length does not reveal the loss; the null text and failed() do.
    EXPECT_EQ(31, s.size());
    for (const Case &c : ops) {
        SCOPED_TRACE(c.what);
        c.op(s);  // no allocation is refused now, and still no text
        EXPECT_EQ(nullptr, s.c_str());
        EXPECT_TRUE(s.failed());
        EXPECT_EQ(31, s.size());
    }
    // Searches answer "not found" without reading the null text.
    EXPECT_EQ(-1, s.indexOf('x'));
    EXPECT_EQ(-1, s.findFirstOf("x", 0));
    // A substring of a lost string is a usable default string, not another lost one.
    expectString(s.substr(0), "", 31);

    // Lost at construction.
    {
        testsupport::FailingAlloc fail(1);
        String t("abc");
        EXPECT_EQ(nullptr, t.c_str());
        // Lost at construction the length is 0, whereas a string lost while growing keeps the
        // length it had.
        EXPECT_EQ(0, t.size());
        // The guard's one refusal was spent on t, so this copy is not refused.
        String copyOfLost(t);  // reads as empty
        EXPECT_STREQ("", copyOfLost.c_str());
    }
}

TEST(StringTest, FailedReserveIsSeenByCaller) {
    String s("row");
    s.setPercentIncrement(100);
    testsupport::FailingAlloc fail(1);
    // Would ask for 640 + 640 = 1280 characters. The refusal costs the three characters already
    // there as well.
    s.reserve(640);
    EXPECT_EQ(nullptr, s.c_str());
    EXPECT_EQ(3, s.size());
    s.reserve(640);  // capacity was never had: still nothing
    EXPECT_EQ(nullptr, s.c_str());
}

TEST(StringTest, FailedAllocationAtEveryStepLeavesConsistentStrings) {
    testsupport::failEachAllocation([](int) {
        String s;
        // 40 characters exceed the default capacity of 31, so the first append already has to
        // grow.
        s.append("0123456789012345678901234567890123456789");
        s.append('x');
        String t(s);
        t = s;
        t.reserve(500);
        // Each string either has its full text or none at all.
        if (s.c_str()) {
            // If the first append loses the text the second is skipped too, so a text that is
            // still there has both: 40 + 1.
            EXPECT_EQ(41u, strlen(s.c_str()));
        }
        if (t.c_str()) {
            // Compared with its own size and not with 41, because a copy of a lost s is a valid
            // empty string.
            EXPECT_EQ(t.size(), static_cast<int>(strlen(t.c_str())));
        }
    });
}

}  // namespace
