/*
 * Feeds an in-place XML parser and its entity decoder with writable text and compares the calls a
 * handler gets with expected strings. A recorder turns each callback into one tagged entry, and
 * joined() glues the entries with "|" so that a whole run fits in one table cell. The same parse
 * table is used three ways: with a new parser for each row, with one parser kept through the rows,
 * and with no handler. Table inputs are copied first because parsing and decoding write into their
 * text. Further tests cover the attribute map's lifetime, formatted errors and refused
 * allocations.
 */
#include "util/xml_parser.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/failing_alloc.h"

namespace {

// Writes each event as one entry: "S:name" (no attributes: EMPTY_ATTRS),
// "S:name{k=v,...}" (the parser's map, keys sorted), "E:name", "C:text",
// "F:message".
class Recorder : public XMLHandler {
public:
    std::vector<std::string> events;
    // Half-open bounds of the text being parsed. A null textBegin switches the pointer check off,
    // so a test that does not set the bounds records events alone.
    const char *textBegin = nullptr;
    const char *textEnd = nullptr;
    // Set once and not cleared by the recorder, so one look after the parse covers the pointers
    // checked during it.
    bool pointersOutsideText = false;

    void startElement(const char *name, const HashMap &attributes) override {
        checkInText(name);
        std::string e = std::string("S:") + name;
        // Compares addresses, not sizes. "<a>" passes the shared empty map and is recorded as
        // "S:a", while "<a >" passes another map that happens to be empty and is recorded as
        // "S:a{}".
        if (&attributes != &EMPTY_ATTRS) {
            std::vector<std::string> pairs;
            HashMapIterator it = attributes.iterator();
            while (it.hasNext()) {
                it.next();
                checkInText(it.getKey());
                checkInText(static_cast<const char *>(it.getData()));
                pairs.push_back(std::string(it.getKey()) + "=" + static_cast<const char *>(it.getData()));
            }
            // The map's iteration order is not part of what is tested, so the pairs are sorted as
            // whole strings. A key starting with a tab therefore comes before one starting with a
            // letter.
            std::sort(pairs.begin(), pairs.end());
            e += "{";
            for (size_t i = 0; i < pairs.size(); ++i) e += (i ? "," : "") + pairs[i];
            e += "}";
        }
        events.push_back(e);
    }
    void endElement(const char *name) override { events.push_back(std::string("E:") + name); }
    void characters(const char *text) override {
        checkInText(text);
        events.push_back(std::string("C:") + text);
    }
    // Overrides the one-argument form. The formatted overloads must end here too, with the
    // finished message.
    void fatalError(const char *message) override { events.push_back(std::string("F:") + message); }

private:
    void checkInText(const char *p) {
        if (textBegin && (p < textBegin || p >= textEnd)) pointersOutsideText = true;
    }
};

// No events give an empty string, which is what rows such as "just text" expect.
std::string joined(const std::vector<std::string> &events) {
    std::string s;
    for (size_t i = 0; i < events.size(); ++i) s += (i ? "|" : "") + events[i];
    return s;
}

// events holds the joined() form of the whole run, error entry included; ok is the expected result
// of parse().
struct ParseCase {
    const char *input;
    bool ok;
    const char *events;
};

// Rows to compare when changing the parser: text with no tag after it is an error only while an
// element is open ("<a>tail"), and is otherwise dropped without an event ("<a/>trail", "just
// text"). Elements left open with no text behind them, as in "<a><b>", are accepted. For a
// repeated attribute the last value wins.
const ParseCase kParseCases[] = {
    // Well formed.
    {"<a b=\"1\" c=\"x &amp; y\"/>", true, "S:a{b=1,c=x & y}|E:a"},
    {"<?xml version=\"1.0\"?><a/>", true, "S:a|E:a"},
    {"<!-- note --><a/>", true, "S:a|E:a"},
    {"<!-- <b> -- --><a/>", true, "S:a|E:a"},
    {"<a>", true, "S:a"},
    {"<a><b>", true, "S:a|S:b"},
    {"<r><s k=\"v\">t</s><e/></r>", true, "S:r|S:s{k=v}|C:t|E:s|S:e|E:e|E:r"},
    {"<a >", true, "S:a{}"},
    {"<a x=\"1\" x=\"2\">", true, "S:a{x=2}"},
    {"<a x=\"\"/>", true, "S:a{x=}|E:a"},
    {"<a x=\"a=b\" y=\"&lt;&gt;&quot;&apos;\"/>", true, "S:a{x=a=b,y=<>\"'}|E:a"},
    {"<a b=\"1\"\tc=\"2\">", true, "S:a{\tc=2,b=1}"},  // only spaces separate
    {"<!x/>", true, "S:!x|E:!x"},
    {"lead<a/>", true, "C:lead|S:a|E:a"},
    {"<a/>trail", true, "S:a|E:a"},
    {"<a></a>tail", true, "S:a|E:a"},
    {"<a>\n</a>", true, "S:a|C:\n|E:a"},
    {"<a> x <!-- c -->y</a>", true, "S:a|C: x |C:y|E:a"},
    {"<a>bread & butter</a>", true, "S:a|C:bread & butter|E:a"},
    {"<a>&#65;&#x41;</a>", true, "S:a|C:AA|E:a"},
    {"<a>&amp;lt;</a>", true, "S:a|C:&lt;|E:a"},
    {"<a>x&amp</a>;", true, "S:a|C:x&amp|E:a"},  // the ";" beyond the tag does not count
    {"", true, ""},
    {"just text", true, ""},

    // Malformed: one error, nothing after it.
    {"<a>tail", false, "S:a|F:Missing end tag for element: a"},
    {"<a><b>x", false, "S:a|S:b|F:Missing end tag for element: b"},
    {"</a>", false, "F:Unbalanced end tag found:"},
    {"<a></b>", false, "S:a|F:Mismatched end tag found: b != a"},
    {"<a><b></a></b>", false, "S:a|S:b|F:Mismatched end tag found: a != b"},
    {"<a b='1'>", false, "F:Attribute value does not start with quote"},
    {"<a b = \"1\">", false, "F:Attribute value does not start with quote"},
    {"</a >", false, "F:Element ending tags cannot have attributes"},
    {"</a", false, "F:Element ending tags cannot have attributes"},
    {"<a/ >", false, "F:Incorrect end of tag"},
    {"<a/", false, "F:Incorrect end of tag"},
    {"<a x=\"1\" / >", false, "F:Incorrect end of tag found"},
    {"<a x=\"1\" /", false, "F:Incorrect end of tag found"},
    {"<a x=\"1\" ", false, "F:Cannot find end of tag or start of attribute"},
    {"<a x=\"1\"", false, "F:Cannot find end of tag or start of attribute"},
    {"<a ", false, "F:Cannot find end of tag or start of attribute"},
    {"<a x>", false, "F:Cannot find start of attribute value"},
    {"<a x=\"1>", false, "F:Cannot find end of attribute value"},
    {"<a x=\"&bad;\"/>", false, "F:Unrecognized entity: bad"},
    {"<!-- open", false, "F:Unfinished comment found"},
    {"<!-- open --", false, "F:Unfinished comment found"},
    {"<?xml", false, "F:Unfinished declaration found"},
    {"<?xml ?", false, "F:Unfinished declaration found"},
    {"<a", false, "F:Cannot find end of tag"},
    {"<r><a", false, "S:r|F:Cannot find end of tag"},
    {"<a>&foo;</a>", false, "S:a|F:Unrecognized entity: foo"},
    {"<a>&;</a>", false, "S:a|F:Entity name cannot be empty"},
    {"<a>&Amp;</a>", false, "S:a|F:Unrecognized entity: Amp"},
};

// gtest finds this overload by argument-dependent lookup and shows the input in place of the
// struct's raw bytes.
void PrintTo(const ParseCase &c, std::ostream *os) { *os << '"' << c.input << '"'; }

class ParserTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParserTest, EventsAndResult) {
    const ParseCase &c = GetParam();
    std::string buffer = c.input;
    Recorder recorder;
    recorder.textBegin = &buffer[0];
    // One past the terminating NUL, so a pointer to an empty string at the very end is still
    // inside. For the input "" the range is that single byte.
    recorder.textEnd = &buffer[0] + buffer.size() + 1;
    Parser parser(&recorder);
    EXPECT_EQ(c.ok, parser.parse(&buffer[0]));
    EXPECT_EQ(c.events, joined(recorder.events));
    EXPECT_FALSE(recorder.pointersOutsideText) << "names, values and text point into the parsed text";
    // The empty map is shared between tags and parsers, so an entry left in it would appear on
    // later tags without attributes.
    EXPECT_EQ(0, EMPTY_ATTRS.size());

    // Whatever the outcome, the parser starts clean: an end tag now has no
    // open element to close.
    recorder.events.clear();
    // The next text is in another buffer, so the old bounds no longer apply.
    recorder.textBegin = nullptr;
    char again[] = "</a>";
    // An element left open by the row would change this outcome: after "<a>" the tag would match
    // and parse, after "<a><b>" the error would be a mismatch.
    EXPECT_FALSE(parser.parse(again));
    EXPECT_EQ("F:Unbalanced end tag found:", joined(recorder.events));
}

INSTANTIATE_TEST_SUITE_P(Inputs, ParserTest, testing::ValuesIn(kParseCases));

// Errors and unclosed elements come back to back on one parser here, so anything a row leaves
// behind shows up in the events of the next.
TEST(ParserReuseTest, OneParserThroughEveryCase) {
    Recorder recorder;
    Parser parser(&recorder);
    for (const ParseCase &c : kParseCases) {
        std::string buffer = c.input;
        recorder.events.clear();
        EXPECT_EQ(c.ok, parser.parse(&buffer[0])) << c.input;
        EXPECT_EQ(c.events, joined(recorder.events)) << c.input;
    }
}

TEST(ParserNullHandlerTest, ParsesWithoutDelivering) {
    // "ntity" matches both "Unrecognized entity" and "Entity name cannot be empty". The second
    // strstr leaves out the row whose bad entity is in an attribute value, since values are
    // decoded without a handler as well.
    for (const ParseCase &c : kParseCases) {
        // Text runs are skipped unread without a handler, so an entity
        // error in them goes unnoticed.
        bool textEntityError = strstr(c.events, "ntity") != nullptr && strstr(c.input, "x=\"&") == nullptr;
        std::string buffer = c.input;
        Parser parser(nullptr);
        // For "<a>&foo;</a>" the table says false, yet without a handler the parse is expected to
        // succeed.
        EXPECT_EQ(c.ok || textEntityError, parser.parse(&buffer[0])) << c.input;
    }
    char badValue[] = "<a x=\"&bad;\"/>";
    EXPECT_FALSE(Parser(nullptr).parse(badValue));
}

TEST(ParserBehaviourTest, AttributeMapIsEmptiedAfterEachTag) {
    // Remembers the map of the last tag that had one of its own and looks at it again at end tags.
    // That needs the map to outlive the startElement call that passed it.
    struct Peeker : XMLHandler {
        std::vector<int> sizes;
        const HashMap *seen = nullptr;
        void startElement(const char *, const HashMap &attributes) override {
            sizes.push_back(attributes.size());
            if (&attributes != &EMPTY_ATTRS) seen = &attributes;
        }
        void endElement(const char *) override {
            if (seen) sizes.push_back(seen->size());
        }
    } peeker;
    // Sizes in the order they are pushed: start a 2, start b 1, end b 0, start c 0, end c 0, end a
    // 0. c gets the shared map, so seen still points at b's.
    char text[] = "<a x=\"1\" y=\"2\"><b z=\"3\"/><c/></a>";
    Parser parser(&peeker);
    EXPECT_TRUE(parser.parse(text));
    // a: 2 attributes; b: 1, and its map is already empty again at b's end.
    EXPECT_EQ((std::vector<int>{2, 1, 0, 0, 0, 0}), peeker.sizes);
}

// error is the message without the recorder's "F:" prefix, and is null in rows that succeed.
struct EntityCase {
    const char *input;
    bool ok;
    std::string output;  // with embedded NULs where a reference gives one
    const char *error;
};

// An ampersand opens a reference only if a ";" follows somewhere later: "tom & jerry" stays as it
// is, while "x & y; z" is read as an entity named " y". Numbers are clamped to 32 bits first and
// cut to their low byte after that, so a huge negative decimal becomes 0x80000000 and gives a zero
// byte. A number without digits counts as 0.
const EntityCase kEntityCases[] = {
    {"plain", true, "plain", nullptr},
    {"&lt;&gt;&amp;&quot;&apos;", true, "<>&\"'", nullptr},
    {"a &amp;amp; b", true, "a &amp; b", nullptr},
    {"x & y; z", false, "", "Unrecognized entity:  y"},
    {"tom & jerry", true, "tom & jerry", nullptr},
    {"&;", false, "", "Entity name cannot be empty"},
    {"&foo;", false, "", "Unrecognized entity: foo"},
    {"&LT;", false, "", "Unrecognized entity: LT"},
    {"&#;", false, "", "Unrecognized entity: #"},
    {"&#65;&#x41;", true, "AA", nullptr},
    {"&#233;", true, "\xe9", nullptr},
    {"&#x7a;&#x7A;", true, "zz", nullptr},
    {"&#x0x41;", true, "A", nullptr},  // "%x" takes a 0x prefix
    {"&#+66;", true, "B", nullptr},
    {"&#66abc;", true, "B", nullptr},  // stops at the first non-digit
    {"&#-1;", true, "\xff", nullptr},
    {"&#-191;", true, "A", nullptr},  // -191 is ...FF41
    {"&#x-1;", true, "\xff", nullptr},
    {"&#321;", true, "A", nullptr},  // 321 = 0x141: low 8 bits
    {"&#2147483713;", true, "\xff", nullptr},  // past INT_MAX: saturates
    {"&#99999999999999999999999;", true, "\xff", nullptr},
    {"&#-99999999999999999999999;", true, std::string(1, '\0'), nullptr},
    {"&#x100000041;", true, "\xff", nullptr},  // past 32 bits: saturates
    {"&#xFFFFFFFFFFFFFFFFFFFF41;", true, "\xff", nullptr},
    {"&#xFFFFFF41;", true, "A", nullptr},
    {"&#x;", true, std::string(1, '\0'), nullptr},
    {"&#xZZ;", true, std::string(1, '\0'), nullptr},
    {"&#X41;", true, std::string(1, '\0'), nullptr},  // only a lower-case x is hex
    {"&#abc;", true, std::string(1, '\0'), nullptr},
    {"a&#256;b", true, std::string("a\0b", 3), nullptr},
};

TEST(ReplaceEntitiesTest, DecodesInPlace) {
    for (const EntityCase &c : kEntityCases) {
        SCOPED_TRACE(c.input);
        std::string buffer = c.input;
        Recorder recorder;
        EXPECT_EQ(c.ok, replaceEntities(&recorder, &buffer[0]));
        if (c.ok) {
            EXPECT_TRUE(recorder.events.empty());
            // Compared by length because the output may hold NULs: "a&#256;b" decodes to three
            // bytes with a zero in the middle.
            EXPECT_EQ(c.output, std::string(buffer.data(), c.output.size()));
            // Decoding shortens the text, so the terminator has to move to the new end.
            EXPECT_EQ('\0', buffer.data()[c.output.size()]);
        } else {
            EXPECT_EQ((std::vector<std::string>{std::string("F:") + c.error}), recorder.events);
        }
        // Needs a fresh copy, as the first run has already rewritten buffer. The result must not
        // depend on having a handler to tell.
        std::string silent = c.input;
        EXPECT_EQ(c.ok, replaceEntities(nullptr, &silent[0]));
    }
}

// Decoding moves each byte once: a value of 16 MiB of entities, which
// moving the rest of the text left at each entity could not finish within
// the suite's time limit, decodes whole.
TEST(ReplaceEntitiesTest, LargeValueOfEntitiesDecodesWhole) {
    // 15 bytes of input that decode to 4, mixing named and numeric references with a plain
    // character.
    const std::string unit = "&amp;&#65;x&lt;";
    std::string buffer, expected;
    while (buffer.size() < (16u << 20)) {
        buffer += unit;
        expected += "&Ax<";
    }
    buffer += "&bad;tail";
    Recorder recorder;
    EXPECT_FALSE(replaceEntities(&recorder, &buffer[0]));
    EXPECT_EQ((std::vector<std::string>{"F:Unrecognized entity: bad"}), recorder.events);
    // Decoded up to the bad entity, the rest left as it was.
    ASSERT_EQ(expected + "&bad", std::string(buffer.c_str()));
    // The bad entity's ";" has become a NUL. "&bad" takes 4 bytes after the decoded part and the
    // NUL a fifth, so "tail" starts at expected.size() + 5, closed up against the output.
    EXPECT_EQ("tail", std::string(buffer.c_str() + expected.size() + 5));
}

TEST(XMLHandlerTest, FormattedErrorsReachTheVirtualOne) {
    Recorder recorder;
    // Called through the base type because Recorder's own fatalError hides the formatted overloads
    // by name.
    XMLHandler &handler = recorder;
    handler.fatalError("one %s", "a");
    handler.fatalError("%s != %s", "b", "c");
    {
        testsupport::FailingAlloc fail(1);
        // Formatting asks for memory once, and that request is refused; the message must arrive
        // all the same.
        handler.fatalError("no memory %s", "still told");
        EXPECT_EQ(1, fail.failures());
    }
    EXPECT_EQ("F:one a|F:b != c|F:no memory still told", joined(recorder.events));

    XMLHandler base;  // does nothing by default
    char text[] = "<a x=\"1\">t</b>";
    // The default handler ignores the mismatched end tag, so the return value alone carries the
    // failure.
    EXPECT_FALSE(Parser(&base).parse(text));
}

TEST(ParserBehaviourTest, SurvivesAllocationFailureAnywhere) {
    testsupport::failEachAllocation([](int) {
        // Declared inside the callback so that each run starts from text no earlier run has
        // written to.
        char text[] = "<r><s k=\"v\" l=\"w\">t</s><e/><f g=\"1\"/></r>";
        Recorder recorder;
        Parser parser(&recorder);
        // The result is left unchecked, since it depends on which allocation was refused. What
        // must hold is that the parse returns and reports at most one error.
        parser.parse(text);
        int errors = 0;
        for (const std::string &e : recorder.events) errors += e[0] == 'F';
        EXPECT_LE(errors, 1);
    });
}

}  // namespace
