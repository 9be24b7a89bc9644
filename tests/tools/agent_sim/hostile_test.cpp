// agent_sim against providers that are out to break it: messages nested
// past any sense, messages without end or past the size limit.  Each case
// must end in findings, never in a crash, a hang or an exhausted memory.
#include <gtest/gtest.h>

#include <iconv.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/sim_runner.h"
#include "tests/tools/agent_sim/fake_steps.h"
#include "tools/agent_sim/message_reader.h"

using simtest::runSim;
using simtest::SimResult;

namespace {

// A complete send step for the fake provider. The doubled backslash leaves a backslash and an n in
// the argument, which the provider turns into the line feed that ends the message.
const std::string kReg =
    "send:<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"G\" ver=\"1\"/>"
    "</attrGroupList></cpciRegister>\\n";
// A good answer to the first request of a script, whose id is 1. Sent after a bad answer, it keeps
// the request from running into the time-out, so that the violation stays the one finding.
const std::string kAnswer = "send:<dataResponse id=\"1\"><attrGroup name=\"G\"></attrGroup></dataResponse>\\n";
// Deeper than a native stack holds frames of a recursive walk.
const std::string kDeep = "25000";

// Text without the send: prefix, since it is used as the last part of a fork step.
const std::string kEvent = "<pureEvent><attrGroup name=\"G\"><error rc=\"1\"/></attrGroup></pureEvent>\\n";

// The start must come from the same monotonic clock, which setting the system time does not move.
// The nanosecond difference may be negative and still adds up: from 1.9 s to 3.1 s it is 2 - 0.8 =
// 1.2.
double secondsSince(const timespec &start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
}

// Whether text is UTF-8, as the C library's converter reads it.
bool isUtf8(const std::string &text) {
    // Converting UTF-8 to itself changes nothing but makes iconv check the sequences: it returns
    // -1 at an invalid or a cut-off one.
    iconv_t cd = iconv_open("UTF-8", "UTF-8");
    // iconv wants a pointer to writable input, hence the copy. The output has room to spare, so a
    // failure cannot come from a full buffer.
    std::string in = text, out(text.size() * 2 + 16, '\0');
    char *ip = &in[0], *op = &out[0];
    size_t il = in.size(), ol = out.size();
    bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
    iconv_close(cd);
    return ok;
}

// An event of group G whose one row holds values.
std::string event(const std::string &values) {
    // The values are raw markup, such as <a v="x"/>, and are not escaped here. The result is a
    // whole send step, prefix included.
    return "send:<pureEvent><attrGroup name=\"G\"><in><al>" + values + "</al></in></attrGroup></pureEvent>\\n";
}

}  // namespace

// The numbers in the findings follow from the steps. In the first case the two opening tags take
// 21 + 20 = 41 bytes and are levels 1 and 2; 62 <in> tags of 4 bytes reach level 64, so the next
// one, at byte 41 + 248 = 289, is too deep. In the last case 41 + 100 * 37 + 27 = 3768 bytes, the
// line feed not counted. The endless value comes to 1100000 * 64 = 70400000 bytes, above 67108864.
TEST(HostileProvider, EachCaseEndsInItsFinding) {
    struct Case {
        const char *name;
        std::vector<std::string> options;
        std::vector<std::string> steps;
        const char *script;
        const char *violation;
    } cases[] = {
        {"answer nested deep",
         {},
         {kReg, "recv", "send:<dataResponse id=\"1\"><attrGroup name=\"G\">", "repeat:" + kDeep + ":<in>",
          "repeat:" + kDeep + ":</in>", "send:</attrGroup></dataResponse>\\n", kAnswer, "recv"},
         "data G\nshutdown\n",
         "elements nested deeper than 64 levels at byte 289: <dataResponse id=\\\"1\\\"><attrGroup"},
        {"registration nested deep",
         {},
         {"send:<cpciRegister ver=\"5\"><attrGroupList>", "repeat:" + kDeep + ":<attrGroup name=\"G\" ver=\"1\">",
          "repeat:" + kDeep + ":</attrGroup>", "send:</attrGroupList></cpciRegister>\\n", kReg, "recv"},
         "shutdown\n",
         "elements nested deeper than 64 levels at byte "},
        {"no terminator, then the end",
         {"--max-message", "65536"},
         {kReg, "repeat:200000:x", "close"},
         "",
         "connection closed in the middle of a message of 200000 bytes, which is larger than the limit of 65536 "
         "bytes: xxxx"},
        // Past the longest tag or value the parser is made to hold.
        {"a value without end",
         {},
         {kReg, "send:<pureEvent><attrGroup name=\"G\"><in><al><a v=\"", "repeat:1100000:" + std::string(64, 'v'),
          "close"},
         "",
         "bytes, which holds one tag or value longer than 67108864 bytes: <pureEvent>"},
        {"a valid answer past the limit",
         {"--max-message", "1000"},
         {kReg, "recv", "send:<dataResponse id=\"1\"><attrGroup name=\"G\">",
          "repeat:100:<in><al><a v=\"0123456789\"/></al></in>", "send:</attrGroup></dataResponse>\\n", kAnswer,
          "recv"},
         "data G\nshutdown\n",
         "a message of 3768 bytes is larger than the limit of 1000 bytes: <dataResponse id=\\\"1\\\">"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The 20 seconds leave room for the big inputs; expectOneViolation also demands that no
        // time-out was reported.
        std::vector<std::string> options = {"--json", "--timeout", "20"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        SimResult r = runSim(options, c.script, fake(c.steps));
        expectOneViolation(r, c.violation);
    }
}

TEST(HostileProvider, ConformanceOfADeepRegistrationFailsItsFirstCheck) {
    // No good registration follows the deep one here. The provider then reads until the simulator
    // closes the connection, so it does not end the run by exiting first.
    SimResult r = runSim({"--conformance", "--timeout", "2"}, "",
                         fake({"send:<cpciRegister ver=\"5\"><attrGroupList>",
                               "repeat:" + kDeep + ":<attrGroup name=\"G\" ver=\"1\">",
                               "repeat:" + kDeep + ":</attrGroup>", "send:</attrGroupList></cpciRegister>\\n",
                               "recv-all"}));
    EXPECT_EQ(r.status, 1) << r.describe();
    std::vector<std::string> lines = r.lines();
    ASSERT_FALSE(lines.empty()) << r.describe();
    // Position 0 means that the line begins with this text; a match further along would not do.
    EXPECT_EQ(lines[0].find("FAILED  registration"), 0u) << lines[0];
    EXPECT_NE(lines[0].find("elements nested deeper than 64 levels"), std::string::npos) << lines[0];
    // Without a registration none of the other checks may count as passed either.
    EXPECT_EQ(lines.back(), "conformance: 0 of 12 checks passed");
}

TEST(HostileProvider, CharacterReferencesReadOneWayWhateverElseTheMessageHolds) {
    // The second event holds a control byte, which XML does not allow.
    SimResult r = runSim({"--json"}, "sleep 100\n",
                         fake({kReg,
                               "send:<pureEvent><attrGroup name=\"G\"><in><al><a v=\"caf&#xE9;\"/></al></in>"
                               "</attrGroup></pureEvent>\\n",
                               "send:<pureEvent><attrGroup name=\"G\"><in><al><a v=\"caf&#xE9;\x01\"/></al></in>"
                               "</attrGroup></pureEvent>\\n"}));
    std::vector<std::string> events = r.linesWith("\"event\":\"event\"");
    ASSERT_EQ(events.size(), 2u) << r.describe();
    // The reference &#xE9; is U+00E9, which is the two bytes C3 A9 in UTF-8.
    EXPECT_NE(events[0].find("\"rows\":[[\"caf\xc3\xa9\"]]"), std::string::npos) << events[0];
    // The forbidden byte comes out as a JSON escape, and the reference before it is still decoded
    // as in the first event.
    EXPECT_NE(events[1].find("\"rows\":[[\"caf\xc3\xa9\\u0001\"]]"), std::string::npos) << events[1];
}

TEST(HostileProvider, JsonIsUtf8WhateverTheBytes) {
    // Bytes that are no character: alone, a lead without its follower, a
    // surrogate's encoding, an overlong form; then characters that are.
    SimResult r = runSim({"--json", "--raw"}, "sleep 100\n",
                         fake({kReg, event("<a v=\"\xe9\xff\"/><a v=\"\xc2\"/><a v=\"\xed\xa0\x80\xc0\xaf\"/>"),
                               event("<a v=\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"/>")}));
    // Bytes that cannot be decoded are no violation, so the run still ends with status 0.
    EXPECT_EQ(r.status, 0) << r.describe();
    // The whole output is checked, including what --raw adds to it.
    EXPECT_TRUE(isUtf8(r.out)) << r.out;
    std::vector<std::string> events = r.linesWith("\"event\":\"event\"");
    ASSERT_EQ(events.size(), 2u) << r.out;
    EXPECT_NE(events[0].find("\"rows\":[[\"\\u00e9\\u00ff\",\"\\u00c2\",\"\\u00ed\\u00a0\\u0080\\u00c0\\u00af\"]]"),
              std::string::npos)
        << events[0];
    // The mark tells such an escape from a real U+00E9, which would otherwise read the same.
    EXPECT_NE(events[0].find(",\"undecodable\":true}"), std::string::npos) << events[0];
    // Valid characters of two, three and four bytes pass through unescaped.
    EXPECT_NE(events[1].find("\"rows\":[[\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"]]"), std::string::npos)
        << events[1];
    EXPECT_EQ(events[1].find("undecodable"), std::string::npos) << events[1];
}

// The literals are split after \x9b because a hex escape in C++ takes in all the hex digits that
// follow, and the 2 of 2J would become part of it.
TEST(HostileProvider, TablesShowEveryControlCharacterEscaped) {
    // ESC, the C1 control U+009B (which terminals take for ESC [) as a
    // character and as a lone byte.
    SimResult r = runSim({"--wide"}, "sleep 100\n",
                         fake({kReg, event("<a v=\"a\x1b[2J\"/><a v=\"b\xc2\x9b" "2J\"/><a v=\"c\x9b" "2J\"/>")}));
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_NE(r.out.find("  a\\x1b[2J | b\\u009b2J | c\\x9b2J\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    // This finds the byte 9B on its own and also as the second half of an unescaped U+009B.
    EXPECT_EQ(r.out.find('\x9b'), std::string::npos);
}

TEST(HostileProvider, AMessageWithALeadingBlankOrAByteOrderMarkIsReadWithAWarning) {
    struct Case {
        const char *lead;
        const char *warning;
    } cases[] = {
        {"\xef\xbb\xbf", "<pureEvent> begins with a byte-order mark"},
        {" ", "<pureEvent> begins with a blank"},
        {"\\n", "<pureEvent> begins with a blank"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.warning);
        std::string ev = event("<a v=\"x\"/>");
        // substr(5) drops the send: that event() put in front, so that the lead stands directly
        // before <pureEvent> and not before the step's name. The lead \\n becomes a real line feed
        // in the provider.
        SimResult r = runSim({"--json"}, "sleep 100\n", fake({kReg, "send:" + std::string(c.lead) + ev.substr(5)}));
        // The message must still be taken as an event; the lead costs a warning and nothing more.
        EXPECT_EQ(r.linesWith("\"event\":\"event\"").size(), 1u) << r.describe();
        std::vector<std::string> warnings = r.linesWith("\"event\":\"warning\"");
        ASSERT_EQ(warnings.size(), 1u) << r.out;
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
}

TEST(HostileProvider, ALargeAnswerIsCheckedInLittleMoreThanItsSize) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory is no measure of the simulator's own";
#endif
    // 480,000 rows of 69 bytes: an answer of 33 MB.
    const long kRows = 480000;
    // 8 bytes of opening tags, 41 and 10 for the two values and 10 of closing tags make 69. The
    // byte count and the memory limit below are derived from this string.
    const std::string row = "<in><al><a v=\"0123456789abcdef0123456789abcdef\"/><a v=\"x\"/></al></in>";
    const double size = static_cast<double>(kRows * row.size());
    // Both forms of output are measured, since either could hold the answer in memory in its own
    // way.
    for (const char *mode : {"--json", "--wide"}) {
        SCOPED_TRACE(mode);
        auto run = [&](long rows) {
            return runSim({mode}, "data G\nshutdown\n",
                          fake({kReg, "recv", "send:<dataResponse id=\"1\"><attrGroup name=\"G\">",
                                "repeat:" + std::to_string(rows) + ":" + row, "send:</attrGroup></dataResponse>\\n",
                                "recv"}));
        };
        // The run with one row gives the memory that the simulator needs anyway; subtracting it
        // leaves what the large answer adds.
        SimResult small = run(1), large = run(kRows);
        // Only the error text is shown on failure, because the output itself runs to many
        // megabytes.
        EXPECT_EQ(large.status, 0) << large.err;
        // Guards the measurement: a run that dropped the rows would use little memory and pass the
        // limit below for the wrong reason.
        EXPECT_GT(large.out.size(), static_cast<size_t>(size / 2));
        double grown = (large.peakKiB - small.peakKiB) * 1024.0;
        // The size is 33120000 bytes, so the peak may grow by 49680000 at most. A second full copy
        // of the answer would break this.
        EXPECT_LE(grown, 1.5 * size) << "peak " << large.peakKiB << " KiB against " << small.peakKiB << " KiB";
    }
}

TEST(HostileProvider, TimeLimitsHoldAgainstWhatTheProviderDoes) {
    struct Case {
        const char *name;
        std::vector<std::string> steps;
        std::string script;
        const char *timeout;
    } cases[] = {
        // More than the socket buffers hold, to a provider that reads nothing.
        {"it never reads", {kReg, "sleep:15000"}, "raw " + std::string(16 << 20, 'a') + "\n",
         "the provider did not read the raw text within 1 s"},
        // Its end is its exit, whatever a child does with the connection.
        {"a child it started keeps writing", {kReg, "fork:15000:" + kEvent}, "sleep 100\n",
         "the connection stayed open 1 s after the provider exited: a process it started holds it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        SimResult r = runSim({"--json", "--timeout", "1"}, c.script, fake(c.steps));
        // Both providers keep the connection busy for 15 s, so a simulator that waited for them to
        // finish would fail here. The margin above the 1 s limit is for slow machines.
        EXPECT_LT(secondsSince(start), 10.0);
        // A time-out ends with status 3, where expectOneViolation looks for 1. The description is
        // cut to 4000 characters because these runs can be very large.
        EXPECT_EQ(r.status, 3) << r.describe().substr(0, 4000);
        std::vector<std::string> timeouts = r.linesWith("\"event\":\"timeout\"");
        ASSERT_EQ(timeouts.size(), 1u) << r.out.substr(0, 4000);
        EXPECT_NE(timeouts[0].find(c.timeout), std::string::npos) << timeouts[0];
    }
}

TEST(HostileProvider, AConformanceCheckThatNeededTheLimitFails) {
    // A child of the provider holds the connection and writes events after
    // the provider has exited on the shutdown.
    SimResult r = runSim({"--conformance", "--timeout", "1"}, "", fake({"fork:3000:" + kEvent, "serve:"}));
    EXPECT_EQ(r.status, 1) << r.describe();
    std::vector<std::string> failed = r.linesWith("FAILED");
    // The lingering child may cost the shutdown check alone; the others must pass in spite of its
    // events.
    ASSERT_EQ(failed.size(), 1u) << r.out;
    EXPECT_NE(failed[0].find("the agent shutting down"), std::string::npos) << failed[0];
    EXPECT_NE(failed[0].find("the connection stayed open 1 s after the provider exited"), std::string::npos)
        << failed[0];
}

// A message past the limit is reported by its size, however the stream was
// cut: read in small pieces, the parser meets the bad bytes before the limit
// is reached; read in one piece, it never parses.
TEST(HostileProvider, AMessagePastTheLimitIsReportedByItsSizeHoweverItIsCut) {
    // The two bytes 86 are not valid UTF-8 and stand at 40000, below the limit of 65536, while the
    // whole stream of 100004 bytes is above it.
    const std::string stream = std::string(40000, 'y') + "\x86\x86" + std::string(60000, 'y') + ">\n";
    // The whole stream at once, then two sizes that do not divide 100004, so the last piece is a
    // short one.
    for (size_t piece : {stream.size(), size_t(4096), size_t(61)}) {
        // The reader keeps a partial message between calls of feed, so each piece size needs a new
        // one.
        agentsim::MessageReader reader(65536);
        std::vector<agentsim::ReceivedMessage> done;
        for (size_t at = 0; at < stream.size(); at += piece)
            reader.feed(stream.data() + at, std::min(piece, stream.size() - at), done);
        // One message, not several: the rest of an oversized message must not be taken for a new
        // one. The checks below also need done[0] to exist.
        ASSERT_EQ(done.size(), 1u) << "pieces of " << piece;
        EXPECT_EQ(done[0].outcome, agentsim::ReceivedMessage::Outcome::TooLarge) << "pieces of " << piece;
        EXPECT_EQ(done[0].reason, "is larger than the limit of 65536 bytes") << "pieces of " << piece;
        // The size is that of the full message and not of the part read when the limit was passed:
        // 100003 bytes, with the closing > but without the line feed.
        EXPECT_EQ(done[0].size, stream.size() - 1) << "pieces of " << piece;
    }
}
