// BASE_GetEnv and BASE_PutEnv.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>

#include "tests/platform/framework/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "util/framework.h"

namespace {

// Points AGENT_ENV_FILE at a temporary file and clears the test names from the environment, so
// that an answer can only come from the file. FW_TEST_IN_BOTH alone is set in both places, to show
// which one wins.
class EnvFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = temp_.write("agent.env", "");
        env_.set("AGENT_ENV_FILE", path_.c_str());
        env_.set("FW_TEST_IN_BOTH", "from environment");
        env_.set("FW_TEST_ONLY_FILE", nullptr);
        env_.set("FW_TEST_COMMENTED", nullptr);
        env_.set("FW_TEST_TWICE", nullptr);
        env_.set("FW_TEST_SPACED", nullptr);
        env_.set("FW_TEST_EMPTY", nullptr);
        // Each line tries one parsing rule: an indented comment, a second "=" inside a value, CRLF
        // endings, blanks around the name. The last line has no line feed, and its longer name
        // must not be taken for FW_TEST_ONLY_FILE.
        write("# the agent's configuration\n"
              "FW_TEST_ONLY_FILE=a=b c\n"
              "  # FW_TEST_COMMENTED=x\n"
              "FW_TEST_IN_BOTH=from file\n"
              "no assignment here\n"
              "FW_TEST_TWICE=first\r\n"
              "FW_TEST_TWICE=second\r\n"
              "  FW_TEST_SPACED =  value\n"
              "FW_TEST_EMPTY=\n"
              "FW_TEST_ONLY_FILEX=wrong");
    }
    // The temporary stream closes at the end of the statement, so the new text is in the file
    // before the next lookup.
    void write(const char *text) { std::ofstream(path_, std::ios::trunc) << text; }

    ScopedEnv env_;
    testsupport::TempDir temp_;
    std::string path_;
};

// Blanks around a name are dropped but those after "=" belong to the value. The later of two
// assignments wins, and an empty value counts as set, so it does not give the default.
TEST_F(EnvFile, EnvironmentFirstThenFile) {
    struct {
        const char *name;
        const char *value;
    } cases[] = {
        {"FW_TEST_IN_BOTH", "from environment"},
        {"FW_TEST_ONLY_FILE", "a=b c"},
        {"FW_TEST_COMMENTED", "dflt"},
        {"FW_TEST_TWICE", "second"},
        {"FW_TEST_SPACED", "  value"},
        {"FW_TEST_EMPTY", ""},
        {"FW_TEST_MISSING", "dflt"},
        {"", "dflt"},
    };
    for (const auto &c : cases) {
        const char *got = BASE_GetEnv(c.name, "dflt");
        ASSERT_NE(nullptr, got) << c.name;
        EXPECT_STREQ(c.value, got) << c.name;
    }
    EXPECT_EQ(nullptr, BASE_GetEnv("FW_TEST_MISSING", nullptr));
    EXPECT_EQ(nullptr, BASE_GetEnv(nullptr, nullptr));
}

// The second lookup sees the new file, so the file is read again, yet the text handed out earlier
// must not be released or overwritten.
TEST_F(EnvFile, ValuesStayValidAfterTheFileChanges) {
    const char *before = BASE_GetEnv("FW_TEST_ONLY_FILE", nullptr);
    ASSERT_NE(nullptr, before);
    write("FW_TEST_ONLY_FILE=changed\n");
    EXPECT_STREQ("changed", BASE_GetEnv("FW_TEST_ONLY_FILE", nullptr));
    EXPECT_STREQ("a=b c", before);
}

TEST_F(EnvFile, UnreadableOrUnsetFileGivesDefault) {
    env_.set("AGENT_ENV_FILE", "/nonexistent/agent.env");
    EXPECT_STREQ("dflt", BASE_GetEnv("FW_TEST_ONLY_FILE", "dflt"));
    env_.set("AGENT_ENV_FILE", nullptr);
    EXPECT_STREQ("dflt", BASE_GetEnv("FW_TEST_ONLY_FILE", "dflt"));
}

TEST(BasePutEnv, HandsTheTextToTheEnvironment) {
    ScopedEnv env;
    env.set("FW_TEST_PUT", nullptr);
    // Handed over for good: once this test takes the variable out of the
    // environment again, only this pointer keeps the text reachable.
    static char *text = strdup("FW_TEST_PUT=yes");
    ASSERT_EQ(0, BASE_PutEnv(text));
    EXPECT_STREQ("yes", getenv("FW_TEST_PUT"));
    EXPECT_STREQ("yes", BASE_GetEnv("FW_TEST_PUT", nullptr));
    char noEquals[] = "FW_TEST_PUT";
    // On glibc, putenv with a bare name removes the variable. BASE_PutEnv refuses it with -1, so
    // the value must still be there afterwards.
    EXPECT_EQ(-1, BASE_PutEnv(noEquals));
    EXPECT_EQ(-1, BASE_PutEnv(nullptr));
    EXPECT_STREQ("yes", getenv("FW_TEST_PUT"));
}

}  // namespace
