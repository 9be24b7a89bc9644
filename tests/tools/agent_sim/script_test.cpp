// How the simulator reads its script and the escapes of hand-written text.
#include <gtest/gtest.h>

#include <fstream>

#include "tools/agent_sim/script.h"
#include "tools/agent_sim/text_codec.h"
#include "tools/agent_sim/verbs.h"

using namespace agentsim;

// A double quote opens a quoted word only where a word begins, so x="y" keeps its quotes as plain
// characters. In the same way # starts a comment only at the start of an unquoted word: v=a#b and
// "#kept" both survive. An empty pair of quotes is one empty word, while a line that is just a
// comment gives no words at all.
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
    // Two ways to fail: the closing quote is missing, or text follows it without a space between.
    EXPECT_FALSE(splitWords("data \"Epoch", words, error));
    EXPECT_FALSE(splitWords("data \"Ep\"och", words, error));
}

TEST(ScriptParse, EveryCommand) {
    // Two levels of escape meet here: \n in the literal ends a script line, while \\n reaches the
    // parser as a backslash and an n, for raw and chunks to decode.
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
    EXPECT_STREQ(cmds[0].verb->name, "start");
    EXPECT_EQ(cmds[0].line, 3);
    const StartArgs &start = std::get<StartArgs>(cmds[0].args);
    ASSERT_EQ(start.conditions.size(), 2u);
    EXPECT_EQ(start.conditions[1].first, "CONCAT");
    // A condition splits at its first equals sign; later ones belong to the value.
    EXPECT_EQ(start.conditions[1].second, "a=b c");
    // std::get throws when the command holds another argument type, so these lines check the type
    // as well as the value.
    EXPECT_TRUE(std::get<StopArgs>(cmds[1].args).shuttingDown);
    EXPECT_EQ(std::get<StopArgs>(cmds[1].args).group, "Epoch");  // the carriage return is not part of the line
    EXPECT_TRUE(std::get<DataArgs>(cmds[2].args).hasId);
    EXPECT_EQ(std::get<DataArgs>(cmds[2].args).id, "x9");
    // A lone - in the user's place means that no user is given.
    EXPECT_FALSE(std::get<TaskArgs>(cmds[3].args).hasUser);
    EXPECT_EQ(std::get<TaskArgs>(cmds[3].args).command, "uptime -p");
    // Raw text is not split into words: its quotes and the &#10; stay as typed, the escape becomes
    // a newline, and the blanks around it and the trailing comment are dropped.
    EXPECT_EQ(std::get<TextArgs>(cmds[4].args).text, "<a v=\"&#10;\"/>\n");
    EXPECT_EQ(std::get<ChunksArgs>(cmds[5].args).ms, 25);
    EXPECT_EQ(std::get<ChunksArgs>(cmds[5].args).chunks, (std::vector<std::string>{"<shut", "down/>\n"}));
    EXPECT_STREQ(cmds[6].verb->name, "close");
    EXPECT_EQ(std::get<ExitArgs>(cmds[9].args).status, 137);
}

// What the recorder writes reads back as the same command.
TEST(ScriptParse, WrittenCommandsReadBackTheSame) {
    // Each argument here needs care when written back: spaces, a quote or a # inside words, a
    // double space in the task, a control byte and a backslash in raw. The \\x23 puts a # at the
    // start of an unquoted chunk without opening a comment.
    const char *text =
        "start Epoch FAMUUID=f1 \"CONCAT=a b\\\"c\"\n"
        "stop \"Ep och\" shuttingDown\n"
        "data \"#G\" \"id=x y\"\n"
        "task - \"uptime  -p\"\n"
        "raw <a v=\"&#10;\"/>#x\\x01\\\\\\n # a comment\n"
        "chunks 25 \"<shut down\" \\x23/>\\n\n"
        "sleep 7\nexpect 9 rows 3\nexpect a-b rc -4\nexpect-exit 3\nwait\nclose\nshutdown\n";
    std::vector<ScriptCommand> cmds, again;
    std::string error, written;
    ASSERT_TRUE(parseScript(text, cmds, error)) << error;
    ASSERT_EQ(cmds.size(), 13u);
    for (const ScriptCommand &c : cmds) written += writeCommand(c) + "\n";
    ASSERT_TRUE(parseScript(written, again, error)) << error << "\n" << written;
    ASSERT_EQ(again.size(), cmds.size()) << written;
    for (size_t i = 0; i < cmds.size(); ++i) {
        EXPECT_EQ(again[i].verb, cmds[i].verb) << written;
        // Equal text alone proves little: an argument lost by the first writing would be missing
        // from both sides. The checks after the loop therefore compare parsed values with
        // literals.
        EXPECT_EQ(writeCommand(again[i]), writeCommand(cmds[i]));
    }
    // The bytes that need escapes came through as bytes.
    EXPECT_EQ(std::get<TextArgs>(again[4].args).text, "<a v=\"&#10;\"/>#x\x01\\\n");
    EXPECT_EQ(std::get<ChunksArgs>(again[5].args).chunks, (std::vector<std::string>{"<shut down", "#/>\n"}));
    EXPECT_EQ(std::get<StartArgs>(again[0].args).conditions[1].second, "a b\"c");
    EXPECT_EQ(std::get<DataArgs>(again[2].args).id, "x y");
    EXPECT_EQ(std::get<TaskArgs>(again[3].args).command, "uptime  -p");
    EXPECT_EQ(std::get<ExpectArgs>(again[8].args).value, -4);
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

// The manual page lists the verbs of the table, no more and no fewer, in
// its order (that each has its usage and help line there is the help check's).
TEST(ScriptVerbs, TheManualPageListsEachVerb) {
    std::ifstream page(AGENT_SIM_MAN_PAGE);
    ASSERT_TRUE(page.good());
    std::vector<std::string> listed, table;
    std::string line, section;
    while (std::getline(page, line)) {
        // The section name holds until the next .Sh line, so .It Ic entries elsewhere in the page
        // are not taken for verbs.
        if (line.compare(0, 4, ".Sh ") == 0) section = line.substr(4);
        // The verb runs from column 7 to the next space. With no space, find gives npos and substr
        // stops at the end of the line.
        if (section == "SCRIPT LANGUAGE" && line.compare(0, 7, ".It Ic ") == 0)
            listed.push_back(line.substr(7, line.find(' ', 7) - 7));
    }
    for (const Verb &v : verbTable()) table.push_back(v.name);
    EXPECT_EQ(listed, table);
}

// Hex digits are accepted in either case. An unknown escape such as \q and a lone backslash at the
// end are kept as they are and still count as success.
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
    // Newline, carriage return and tab become character references because an XML parser turns
    // them into spaces when they stand bare in an attribute value.
    EXPECT_EQ(xmlAttribute("a\"b'c<d>e&f\n\r\t"), "a&quot;b&apos;c&lt;d&gt;e&amp;f&#10;&#13;&#9;");
    EXPECT_EQ(jsonString("q\"\\\n\x01\xc3\xa9"), "\"q\\\"\\\\\\n\\u0001\xc3\xa9\"");
}
