// How the simulator reads its script and the escapes of hand-written text.
#include <gtest/gtest.h>

#include "tools/agent_sim/script.h"
#include "tools/agent_sim/text_codec.h"

using namespace agentsim;

TEST(ScriptWords, QuotingAndComments) {
    struct Case {
        const char *line;
        std::vector<std::string> words;
    } cases[] = {
        {"  data   Epoch\tid=7 ", {"data", "Epoch", "id=7"}},
        {"start G \"CONCAT=a b\" x=\"y\"", {"start", "G", "CONCAT=a b", "x=\"y\""}},
        {"task u \"say \\\"hi\\\" \\\\ \\n\"", {"task", "u", "say \"hi\" \\ \\n"}},
        {"data G # a comment", {"data", "G"}},
        {"start G v=a#b \"#kept\"", {"start", "G", "v=a#b", "#kept"}},
        {"# only a comment", {}},
        {"\"\"", {""}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_TRUE(splitWords(c.line, words, error)) << c.line << ": " << error;
        EXPECT_EQ(words, c.words) << c.line;
    }
    std::vector<std::string> words;
    std::string error;
    EXPECT_FALSE(splitWords("data \"Epoch", words, error));
    EXPECT_FALSE(splitWords("data \"Ep\"och", words, error));
}

TEST(ScriptParse, EveryCommand) {
    const char *text =
        "# a session\n"
        "\n"
        "start Epoch FAMUUID=f1 \"CONCAT=a=b c\"\n"
        "stop Epoch shuttingDown\r\n"
        "data Epoch id=x9\n"
        "task - uptime -p\n"
        "raw   <a v=\"&#10;\"/>\\n\t# not sent\n"
        "chunks 25 <shut \"down/>\\n\"\n"
        "close\nsleep 0\nshutdown\nexpect-exit 137\n";
    std::vector<ScriptCommand> cmds;
    std::string error;
    ASSERT_TRUE(parseScript(text, cmds, error)) << error;
    ASSERT_EQ(cmds.size(), 10u);
    EXPECT_EQ(cmds[0].kind, CommandKind::Start);
    EXPECT_EQ(cmds[0].line, 3);
    ASSERT_EQ(cmds[0].conditions.size(), 2u);
    EXPECT_EQ(cmds[0].conditions[1].first, "CONCAT");
    EXPECT_EQ(cmds[0].conditions[1].second, "a=b c");
    EXPECT_TRUE(cmds[1].shuttingDown);
    EXPECT_EQ(cmds[1].group, "Epoch");  // the carriage return is not part of the line
    EXPECT_TRUE(cmds[2].hasId);
    EXPECT_EQ(cmds[2].id, "x9");
    EXPECT_FALSE(cmds[3].hasUser);
    EXPECT_EQ(cmds[3].command, "uptime -p");
    EXPECT_EQ(cmds[4].text, "<a v=\"&#10;\"/>\n");
    EXPECT_EQ(cmds[5].ms, 25);
    EXPECT_EQ(cmds[5].chunks, (std::vector<std::string>{"<shut", "down/>\n"}));
    EXPECT_EQ(cmds[6].kind, CommandKind::Close);
    EXPECT_EQ(cmds[9].status, 137);
}

TEST(ScriptParse, MistakesNameTheirLine) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"shutdown\nfetch Epoch\n", "line 2: unknown command \"fetch\""},
        {"start Epoch FAMUUID\n", "line 1: filter condition \"FAMUUID\" is not NAME=VALUE"},
        {"stop Epoch now\n", "line 1: usage: stop GROUP [shuttingDown]"},
        {"data\n", "line 1: usage: data GROUP [id=ID]"},
        {"data Epoch 7\n", "line 1: usage: data GROUP [id=ID]"},
        {"task root\n", "line 1: usage: task USER COMMAND..."},
        {"\n\nsleep soon\n", "line 3: usage: sleep MS"},
        {"expect-exit 256\n", "line 1: usage: expect-exit STATUS (0 to 255)"},
        {"chunks x <a/>\n", "line 1: chunks: MS must be a number of milliseconds"},
        {"raw\n", "line 1: usage: raw TEXT"},
        {"raw # nothing to send\n", "line 1: usage: raw TEXT"},
        {"raw <a/>\\x4\n", "line 1: \\x needs two hex digits"},
        {"shutdown now\n", "line 1: usage: shutdown"},
        {"data \"Epoch\n", "line 1: unterminated quoted word"},
    };
    for (const Case &c : cases) {
        std::vector<ScriptCommand> cmds;
        std::string error;
        EXPECT_FALSE(parseScript(c.text, cmds, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(TextCodec, Escapes) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a\\nb\\r\\t\\\\", "a\nb\r\t\\"},
        {"\\x3e\\x0A", ">\n"},
        {"\\q\\", "\\q\\"},
    };
    for (const Case &c : cases) {
        std::string out, error;
        EXPECT_TRUE(decodeEscapes(c.in, out, error)) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
    EXPECT_EQ(xmlAttribute("a\"b'c<d>e&f\n\r\t"), "a&quot;b&apos;c&lt;d&gt;e&amp;f&#10;&#13;&#9;");
    EXPECT_EQ(jsonString("q\"\\\n\x01\xc3\xa9"), "\"q\\\"\\\\\\n\\u0001\xc3\xa9\"");
}
