// Local collection: which arguments select it and the script's command line.
#include "tests/plugin/host_fixture.h"

namespace plugintest {
namespace {

using Args = std::vector<std::string>;

// One row of the table below: args go to the plug-in, received is what the script must record. The
// name also becomes part of the test's name, so it has to be unique and made of letters and
// digits.
struct LocalCase {
    const char *name;
    Args args;
    Args received;  // the script's arguments after $0
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LocalCase; failures then show the case's name instead of its raw bytes.
void PrintTo(const LocalCase &c, std::ostream *os) { *os << c.name; }

class LocalCommand : public HostFixture, public ::testing::WithParamInterface<LocalCase> {};

TEST_P(LocalCommand, RunsTheInstallationScriptWithTheseArguments) {
    const LocalCase &c = GetParam();
    HostResult result = run(c.args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // An assertion that stops the test, since the first run is indexed below.
    ASSERT_EQ(scriptRuns().size(), 1u) << trace();
    ChildRun expected = {install_ + "/bin/diagsweep"};
    expected.insert(expected.end(), c.received.begin(), c.received.end());
    EXPECT_EQ(scriptRuns()[0], expected);
    EXPECT_TRUE(javaRuns().empty());
    // Local collection is announced first, and nothing is asked of the user.
    EXPECT_EQ(callLog().rfind("displayMsg 113I@S wexdiagsweepErr.xml 1 0 1\n", 0), 0u) << callLog();
    EXPECT_TRUE(contains(result.out, "113I Collecting diagnostic data on this computer.\n"));
    EXPECT_FALSE(contains(result.err, "User name")) << result.err;
}

// The expected order is the collection options with a dash in front, then -noprompt, then the
// directory: "-o a b -d /x" arrives as "-a -b -noprompt /x". A repeated option replaces the
// earlier value, while one that ends the line without a value leaves it standing, as "-o a -o"
// still gives "-a".
const LocalCase kLocalCases[] = {
    {"NoOptions", {}, {"-noprompt"}},
    {"OptionsAndDirectory", {"-o", "a", "b", "-d", "/x"}, {"-a", "-b", "-noprompt", "/x"}},
    {"NamesIgnoreCase", {"--OPTIONS", "a", "--Directory", "/x"}, {"-a", "-noprompt", "/x"}},
    {"LastDirectoryWins", {"-d", "/a", "-d", "/b"}, {"-noprompt", "/b"}},
    {"LastOptionsListWins", {"-o", "a", "-o", "b"}, {"-b", "-noprompt"}},
    {"ServerLocalhostAnyCase", {"--SERVER", "LOCALHOST", "-o", "x"}, {"-x", "-noprompt"}},
    {"ServerLocalHostMixed", {"-s", "localHost"}, {"-noprompt"}},
    {"ServerWithoutValue", {"-o", "q", "-s"}, {"-q", "-noprompt"}},
    {"DirectoryWithoutValue", {"-d"}, {"-noprompt"}},
    {"OptionsWithoutValues", {"-o"}, {"-noprompt"}},
    {"OptionsLastWithoutValuesKeepTheList", {"-o", "a", "-o"}, {"-a", "-noprompt"}},
    {"InstallDirWithoutValue", {"-c"}, {"-noprompt"}},
    {"OtherArgumentsIgnored", {"extra", "words", "-o", "a"}, {"-a", "-noprompt"}},
    {"UserAndPasswordUnused", {"-u", "bob", "-p", "secret"}, {"-noprompt"}},
};

INSTANTIATE_TEST_SUITE_P(Local, LocalCommand, ::testing::ValuesIn(kLocalCases),
                         [](const ::testing::TestParamInfo<LocalCase> &info) { return info.param.name; });

class LocalTrace : public HostFixture {};

// Compares the messages as a whole list, so an extra, missing or reordered line fails. The traced
// command has the directory in quotes, "/x"; the shell removes them before the script sees it.
TEST_F(LocalTrace, OptionsScriptPathAndCommandAreTraced) {
    HostResult result = run({"-o", "a", "b", "-d", "/x"});
    ASSERT_EQ(result.exitCode, 0);
    std::vector<std::string> m = traceMessages(trace(), "diagsweep");
    std::vector<std::string> expected = {
        // This line carries its own newline besides the one every line gets.
        "VANTOHOME is set to \"" + install_ + "\".\n",
        "The options that are provided with diagsweep are Option[0] : a",
        "The options that are provided with diagsweep are Option[1] : b",
        "directory :/x",
        "The local diagsweep script path :" + install_ + "/bin/diagsweep",
        "The local diagsweep command to execute :" + install_ + "/bin/diagsweep -a -b -noprompt \"/x\"",
        "Executing the following command string: \n" + install_ + "/bin/diagsweep -a -b -noprompt \"/x\"",
    };
    std::vector<std::string> messages;
    // Entry and exit events are left out of the list and looked for separately below, where the
    // exit line must carry the return code.
    for (const std::string &line : m)
        if (line != "entry" && line.rfind("exit", 0) != 0) messages.push_back(line);
    EXPECT_EQ(messages, expected);
    EXPECT_TRUE(contains(trace(), " diagsweep exit rc=0\n")) << trace();
    EXPECT_TRUE(contains(trace(), " displayNoParamMsg entry\n")) << trace();
    EXPECT_TRUE(contains(trace(), " displayNoParamMsg exit\n")) << trace();
}

TEST_F(LocalTrace, OptionLinesAreDetailOnly) {
    // Replaces the "all" that SetUp() put there. The option lines must vanish while the directory
    // line remains.
    env_["AGENT_TRACE"] = "error+flow";
    ASSERT_EQ(run({"-o", "a", "-d", "/x"}).exitCode, 0);
    EXPECT_FALSE(contains(trace(), "Option[0]")) << trace();
    EXPECT_TRUE(contains(trace(), "directory :/x")) << trace();
}

TEST_F(LocalTrace, InstallDirOptionChoosesTheScript) {
    // VANTOHOME still names install_, so the recorded $0 proves that "-c" won. Both scripts write
    // to the same record, which is why scriptRuns() sees this one.
    std::string other = makeInstallation(root_ + "/other");
    HostResult result = run({"-c", other, "-o", "a"});
    ASSERT_EQ(result.exitCode, 0);
    ASSERT_EQ(scriptRuns().size(), 1u);
    EXPECT_EQ(scriptRuns()[0], (ChildRun{other + "/bin/diagsweep", "-a", "-noprompt"}));
    EXPECT_TRUE(contains(trace(), "vantohome :" + other + "\n"));
}

TEST_F(LocalTrace, CollectionStatusIsReturnedUnchanged) {
    // The variable travels through the host to the script, which exits with 3. The plug-in returns
    // the wait status, 3 * 256 = 768, and the host's own exit code is 3 again.
    env_["DS_SCRIPT_STATUS"] = "3";
    HostResult failed = run({});
    EXPECT_EQ(failed.exitCode, 3);
    // The shell's status comes back as it is; the reply text stays.
    EXPECT_TRUE(contains(callLog(), "returned 768 flag Y text [pending]\n")) << callLog();
    EXPECT_TRUE(contains(trace(), " diagsweep exit rc=768\n")) << trace();

    // Without the variable the script falls back to 0. run() has deleted the first call log by
    // then, so the text checked next comes from the second run.
    env_.erase("DS_SCRIPT_STATUS");
    ASSERT_EQ(run({}).exitCode, 0);
    EXPECT_TRUE(contains(callLog(), "returned 0 flag Y text []\n")) << callLog();
}

TEST_F(LocalTrace, RelativeInstallationNamedLikeAnAssignmentStillRuns) {
    // "v=1/bin/diagsweep" as the first word would only set a variable.
    makeInstallation(root_ + "/v=1");
    // A relative path works because run() starts the host with root_ as its working directory. The
    // script must see the same relative path in $0, without a "./" put before it.
    env_["VANTOHOME"] = "v=1";
    ASSERT_EQ(run({}).exitCode, 0);
    ASSERT_EQ(scriptRuns().size(), 1u) << trace();
    EXPECT_EQ(scriptRuns()[0], (ChildRun{"v=1/bin/diagsweep", "-noprompt"}));
}

TEST_F(LocalTrace, NullReplyPointersAreLeftAlone) {
    // Both modes must still run the script once and return 0. They differ in the logged text:
    // "null" leaves "pending" in place, "nulltext" shows "<null>".
    for (const char *mode : {"null", "nulltext"}) {
        SCOPED_TRACE(mode);
        HostResult result = run({}, "", {"-r", mode});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(scriptRuns().size(), 1u);
        EXPECT_TRUE(contains(callLog(), "returned 0 flag Y text [" +
                                            std::string(mode == std::string("null") ? "pending" : "<null>") + "]\n"))
            << callLog();
    }
}

}  // namespace
}  // namespace plugintest
