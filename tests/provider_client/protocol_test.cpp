// Escaping of attribute values and the row and task-output pieces of the
// provider's messages.
#include <expat.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "provider_client/protocol.h"
#include "provider_client/response_common.h"
#include "tests/support/failing_alloc.h"
#include "tests/support/trace_capture.h"
#include "tests/support/xml_check.h"
#include "util/mem.h"

namespace {

// The value of attribute v of the root element, as an XML parser reads it.
std::string parsedValue(const std::string &document) {
    std::string value = "<not parsed>";
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &value);
    XML_SetStartElementHandler(parser, [](void *user, const XML_Char *, const XML_Char **atts) {
        for (int i = 0; atts[i] != nullptr; i += 2)
            if (std::string(atts[i]) == "v") *static_cast<std::string *>(user) = atts[i + 1];
    });
    if (XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) != XML_STATUS_OK)
        value = "<malformed>";
    XML_ParserFree(parser);
    return value;
}

struct EscapeCase {
    const char *input;
    const char *expected;
};

const EscapeCase kEscapeCases[] = {
    {"plain text 123", "plain text 123"},
    {"", ""},
    {"a\"b'c<d>e&f\n", "a&quot;b&apos;c&lt;d&gt;e&amp;f&#10;"},
    {"<", "&lt;"},
    {"&&", "&amp;&amp;"},
    {"&amp;", "&amp;amp;"},
    {"line1\nline2\n\n", "line1&#10;line2&#10;&#10;"},
    {">end", "&gt;end"},
    {"start'", "start&apos;"},
    // Other control characters and bytes above 127 pass unchanged.
    {"\x01\x7f\xc3\xa9\xff", "\x01\x7f\xc3\xa9\xff"},
    {"caf\xc3\xa9 & co", "caf\xc3\xa9 &amp; co"},
};

TEST(Escaping, TableOfValues) {
    for (const EscapeCase &c : kEscapeCases) {
        SCOPED_TRACE(c.input);
        std::string input = c.input;
        char *escaped = reinterpret_cast<char *>(1);
        cplib::substituteEntities(c.input, &escaped);
        if (input == c.expected) {
            // Nothing to escape: no copy, the caller uses the text itself.
            EXPECT_EQ(nullptr, escaped);
        } else {
            ASSERT_NE(nullptr, escaped);
            EXPECT_STREQ(c.expected, escaped);
        }
        zun_free(escaped);

        ZUN::String appended("x=");
        EXPECT_TRUE(cplib::appendEscaped(appended, c.input));
        EXPECT_EQ(std::string("x=") + c.expected, appended.c_str());

        // An XML parser reads back exactly the value we were given (the
        // high bytes are not UTF-8 for every case, so only ASCII and UTF-8
        // texts are checked this way).
        if (input.find('\x01') == std::string::npos && input.find('\xff') == std::string::npos) {
            std::string document = std::string("<a v=\"") + c.expected + "\"/>\n";
            std::string error;
            EXPECT_TRUE(testsupport::isWellFormedXml(document, &error)) << error;
            EXPECT_EQ(input, parsedValue(document));
        }
    }
}

TEST(Escaping, WorstCaseFillsTheWholeCopy) {
    // Every byte special: the copy is six times the input, with nothing
    // written past its end (the sanitizers watch the block).
    std::string input(1000, '"');
    char *escaped = nullptr;
    cplib::substituteEntities(input.c_str(), &escaped);
    ASSERT_NE(nullptr, escaped);
    std::string expected;
    for (int i = 0; i < 1000; ++i) expected += "&quot;";
    EXPECT_EQ(expected, escaped);
    zun_free(escaped);

    std::string feeds(700, '\n');
    cplib::substituteEntities(feeds.c_str(), &escaped);
    ASSERT_NE(nullptr, escaped);
    EXPECT_EQ(700u * 5u, std::string(escaped).size());
    zun_free(escaped);
}

TEST(Escaping, AllocationFailure) {
    testsupport::TraceCapture trace("error");
    {
        testsupport::FailingAlloc fail(1, true);
        char *escaped = reinterpret_cast<char *>(1);
        cplib::substituteEntities("a<b", &escaped);
        EXPECT_EQ(nullptr, escaped);
    }
    EXPECT_EQ(std::vector<std::string>({"malloc failed"}), trace.messages("substituteEntities"));

    // A value is never written raw: the piece that could not be escaped is
    // taken back out whole and the builder says so, whatever came before it.
    ZUN::String row(512);
    ZUN::String outputs(512);
    ZUN::String name(512);
    row.append("<earlier/>");
    outputs.append("<earlier/>");
    name.append("n=");
    bool rowBuilt, outputsBuilt, appended;
    {
        testsupport::FailingAlloc fail(1, true);
        const char *values[] = {"plain", "a<b"};
        const char *instances[] = {"x'y"};
        rowBuilt = cplib::buildInstanceXMLSegment(row, values, 2);
        outputsBuilt = cplib::buildActionXMLSegment(outputs, values, 1, instances, 1);
        appended = cplib::appendEscaped(name, "a<b");
    }
    EXPECT_FALSE(rowBuilt);
    EXPECT_STREQ("<earlier/>", row.c_str());
    EXPECT_FALSE(outputsBuilt);
    EXPECT_STREQ("<earlier/>", outputs.c_str());
    EXPECT_FALSE(appended);
    EXPECT_STREQ("n=", name.c_str());
}

TEST(Escaping, NullTextAppendsNothing) {
    ZUN::String message("keep");
    EXPECT_TRUE(cplib::appendEscaped(message, nullptr));
    EXPECT_STREQ("keep", message.c_str());
}

struct RowCase {
    std::vector<const char *> values;
    const char *expected;
};

TEST(InstanceSegment, Rows) {
    const RowCase cases[] = {
        {{}, "<in><al></al></in>"},
        {{nullptr}, "<in><al><a v=\"\"/></al></in>"},
        {{""}, "<in><al><a v=\"\"/></al></in>"},
        {{"a", "b<c", nullptr}, "<in><al><a v=\"a\"/><a v=\"b&lt;c\"/><a v=\"\"/></al></in>"},
        {{"x\ny", "\"q\""}, "<in><al><a v=\"x&#10;y\"/><a v=\"&quot;q&quot;\"/></al></in>"},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.expected);
        ZUN::String message("<r>");
        cplib::buildInstanceXMLSegment(message, c.values.data(), static_cast<int>(c.values.size()));
        // Appended to what the buffer held, never replacing it.
        EXPECT_EQ(std::string("<r>") + c.expected, message.c_str());
        std::string error;
        EXPECT_TRUE(testsupport::isWellFormedXml(std::string(message.c_str()) + "</r>\n", &error))
            << error;
    }
}

TEST(InstanceSegment, ManyRowsGrowTheBuffer) {
    ZUN::String message(8);
    const char *values[] = {"v&1", "v2"};
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        cplib::buildInstanceXMLSegment(message, values, 2);
        expected += "<in><al><a v=\"v&amp;1\"/><a v=\"v2\"/></al></in>";
    }
    EXPECT_EQ(expected, message.c_str());
}

// The escaped text as the entity substitution (a scan of its own) gives it.
std::string escapedBySubstitution(const char *text) {
    char *escaped = nullptr;
    cplib::substituteEntities(text, &escaped);
    std::string out = escaped ? escaped : text;
    zun_free(escaped);
    return out;
}

// Values are scanned in aligned blocks: every start alignment, every length
// around a block and a special character (or none) at every position give
// the same bytes, whether the row is written in place (room enough) or piece
// by piece (room for nothing).
// Calls check with a value at every start alignment, of every length up to
// 36, with one special character at every position or none; stops at the
// first failure.
void forEveryAlignmentLengthAndSpecial(
    const std::function<void(const char *value, const std::string &where)> &check) {
    std::vector<char> storage(128);
    for (int offset = 0; offset < 16; ++offset) {
        for (int length = 0; length <= 36; ++length) {
            for (int special = -1; special < length; ++special) {
                std::string text(static_cast<size_t>(length), 'k');
                if (special >= 0) text[static_cast<size_t>(special)] = "&<>\"'\n"[special % 6];
                char *value = storage.data() + offset;
                memcpy(value, text.c_str(), text.size() + 1);
                check(value, "offset " + std::to_string(offset) + " length " +
                                 std::to_string(length) + " special " + std::to_string(special));
                if (testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

void checkEveryAlignmentLengthAndSpecialPosition() {
    forEveryAlignmentLengthAndSpecial([](const char *value, const std::string &where) {
        const char *values[] = {value, "z"};
        std::string expected =
            "<in><al><a v=\"" + escapedBySubstitution(value) + "\"/><a v=\"z\"/></al></in>";
        for (int room : {4096, 0}) {
            ZUN::String message(room);
            cplib::RowMeasure row;
            cplib::measureRow(values, 2, &row);
            ASSERT_TRUE(cplib::buildInstanceXMLSegment(message, row));
            ASSERT_EQ(expected, message.c_str()) << where << " room " << room;
        }
    });
}

TEST(InstanceSegment, EveryAlignmentLengthAndSpecialPosition) {
    checkEveryAlignmentLengthAndSpecialPosition();
}

// The scan of a processor without SSE2, forced here, gives the same rows.
TEST(InstanceSegment, ByteAtATimeScanAgreesAtEveryAlignment) {
    struct Forced {
        Forced() { cplib::forceBytewiseScan(true); }
        ~Forced() { cplib::forceBytewiseScan(false); }
    } forced;
    checkEveryAlignmentLengthAndSpecialPosition();
}

// The row appended by measuring, reserving the estimate and building: what
// appendRow must give, block growth included.
void appendByTheBuild(ZUN::String &message, const char *const *values, int count) {
    cplib::RowMeasure row;
    cplib::measureRow(values, count, &row);
    message.reserve(cplib::rowEstimate(message.size(), row));
    ASSERT_TRUE(cplib::buildInstanceXMLSegment(message, row));
}

// appendRow writes plain rows in one pass when the block needs no growth:
// at every alignment, length and special position, and with capacities on
// both sides of the estimate, it leaves the same text and capacity as the
// build, and the text still ends at its terminator.
TEST(RowAppend, OnePassAgreesWithTheBuildAtEveryAlignmentLengthAndRoom) {
    forEveryAlignmentLengthAndSpecial([](const char *value, const std::string &where) {
        const char *values[] = {"z", value, nullptr};
        // "<x>", then 640 + 18 for each of the two values given.
        const int estimate = 3 + 640 + static_cast<int>(strlen(value)) + 1 + 36;
        for (int capacity : {estimate - 1, estimate, estimate + 1, 4096}) {
            ZUN::String ours(capacity), build(capacity);
            ours.append("<x>");
            build.append("<x>");
            int reported = 0;
            ASSERT_TRUE(cplib::appendRow(ours, values, 3, &reported));
            appendByTheBuild(build, values, 3);
            ASSERT_EQ(std::string(build.c_str()), ours.c_str()) << where << " capacity " << capacity;
            ASSERT_EQ(build.size(), static_cast<int>(strlen(ours.c_str())));
            ASSERT_EQ(build.capacity(), ours.capacity()) << where << " capacity " << capacity;
            ASSERT_EQ(estimate, reported);
        }
    });
}

// A value that ends at the last byte before an unmapped page is read no
// further than its own block, whatever its length.
TEST(RowAppend, ValueEndingAtAnUnmappedPageIsReadSafely) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, mapped);
    char *pages = static_cast<char *>(mapped);
    ASSERT_EQ(0, mprotect(pages + page, page, PROT_NONE));
    for (size_t length = 0; length <= 40; ++length) {
        char *value = pages + page - length - 1;
        memset(value, 'p', length);
        value[length] = '\0';
        const char *values[] = {value};
        ZUN::String message(4096);
        int estimate = 0;
        ASSERT_TRUE(cplib::appendRow(message, values, 1, &estimate));
        ASSERT_EQ("<in><al><a v=\"" + std::string(length, 'p') + "\"/></al></in>", message.c_str());
    }
    munmap(mapped, 2 * page);
}

struct OutputCase {
    const char *name;
    std::vector<const char *> outputs;
    std::vector<const char *> instances;
    bool noInstanceArray;
    int instanceCount;  // -1: the array's size
    const char *expected;
};

TEST(ActionSegment, Outputs) {
    const OutputCase cases[] = {
        {"no instance array", {"one", "two"}, {}, true, 0,
         "<output value=\"one\"/><output value=\"two\"/>"},
        {"fewer instances than outputs", {"o1", "o2", "o3"}, {"i1"}, false, -1,
         "<output value=\"o1\" inst=\"i1\"/><output value=\"o2\"/><output value=\"o3\"/>"},
        {"a null instance in between", {"o1", "o2", "o3"}, {"i1", nullptr, "i3"}, false, -1,
         "<output value=\"o1\" inst=\"i1\"/><output value=\"o2\"/>"
         "<output value=\"o3\" inst=\"i3\"/>"},
        {"more instances than outputs", {"o1"}, {"i1", "i2"}, false, -1,
         "<output value=\"o1\" inst=\"i1\"/>"},
        {"count below the array", {"o1", "o2"}, {"i1", "i2"}, false, 1,
         "<output value=\"o1\" inst=\"i1\"/><output value=\"o2\"/>"},
        {"null output, escaped texts", {nullptr, "a<b"}, {"x\"y", "&"}, false, -1,
         "<output value=\"\" inst=\"x&quot;y\"/><output value=\"a&lt;b\" inst=\"&amp;\"/>"},
        {"no outputs", {}, {"i1"}, false, -1, ""},
    };
    for (const OutputCase &c : cases) {
        SCOPED_TRACE(c.name);
        ZUN::String message("<t>");
        int count = c.instanceCount < 0 ? static_cast<int>(c.instances.size()) : c.instanceCount;
        cplib::buildActionXMLSegment(message, c.outputs.data(), static_cast<int>(c.outputs.size()),
                              c.noInstanceArray ? nullptr : c.instances.data(), count);
        EXPECT_EQ(std::string("<t>") + c.expected, message.c_str());
        std::string error;
        EXPECT_TRUE(testsupport::isWellFormedXml(std::string(message.c_str()) + "</t>\n", &error))
            << error;
    }
}

}  // namespace
