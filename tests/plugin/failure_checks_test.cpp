// Every failed check: its trace text, its message id and parameters as the
// host received them, exit status 8, and nothing run.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/plugin/host_fixture.h"

namespace plugintest {
namespace {

// Breaks one thing that the diagsweep command needs in each case, then checks how the command
// reports it and that it runs nothing. A case's setUp changes the fixture's environment or files
// and returns the arguments; its three texts are what the trace, the host's call log and standard
// output must show, with expand() filling in the directory. One test body serves the whole table
// and runs each case twice, the second time with tracing set to none, so a setUp must bear being
// repeated.
struct FailureCase {
    const char *name;
    // Prepares the fixture; returns the arguments of the command.
    std::vector<std::string> (*setUp)(HostFixture &f, std::string *root);
    const char *trace;     // expected diagsweep trace message, "{root}" for the directory
    const char *call;      // expected displayMsg record
    const char *shown;     // expected line on standard output
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

// The using lines make the fixture's members public here, because the lambdas in the table are not
// members and could not reach protected ones.
class FailureChecks : public HostFixture, public ::testing::WithParamInterface<FailureCase> {
public:
    using HostFixture::env_;
    using HostFixture::install_;
    using HostFixture::jars_;
    using HostFixture::root_;
    static void write(const std::string &path) { writeFile(path, "x"); }
};

// Replaces until no mark is left; 6 is the length of "{root}". With the root /tmp/t, "{root}/gone"
// becomes "/tmp/t/gone". The root itself must not contain the mark, or the loop would never end.
std::string expand(std::string text, const std::string &root) {
    for (size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, root);
    return text;
}

// The cast holds because the test body passes *this, which is a FailureChecks. Calling a setUp
// with another kind of HostFixture would be undefined behaviour.
FailureChecks &self(HostFixture &f) { return static_cast<FailureChecks &>(f); }

// The lambdas capture nothing, which lets them convert to the plain function pointer in the
// struct. In the call texts, the digit inside the id and the middle one of the three numbers both
// equal the count of bracketed parameters: 103E has 2 and shows two.
const FailureCase kCases[] = {
    {"VantoHomeUnset",
     [](HostFixture &f, std::string *) {
         self(f).env_.erase("VANTOHOME");
         return std::vector<std::string>{};
     },
     "The VANTOHOME environment variable must be set before running this command.",
     "displayMsg 102E@S@1@ wexdiagsweepErr.xml 1 1 1 [VANTOHOME]",
     "102E The VANTOHOME environment variable is not set. Set it to the installation directory and run the "
     "command again."},
    {"VantoHomeEmpty",
     [](HostFixture &f, std::string *) {
         // Set but empty must give the same 102E as a variable that is not set at all.
         self(f).env_["VANTOHOME"] = "";
         return std::vector<std::string>{"-o", "a"};
     },
     "The VANTOHOME environment variable must be set before running this command.",
     "displayMsg 102E@S@1@ wexdiagsweepErr.xml 1 1 1 [VANTOHOME]", "102E The VANTOHOME"},
    {"VantoHomeMissing",
     [](HostFixture &f, std::string *root) {
         // Nothing creates this path, so the existence check fails, with 103E.
         self(f).env_["VANTOHOME"] = *root + "/gone";
         return std::vector<std::string>{};
     },
     "The specified VANTOHOME directory does not appear to exist:\n\"{root}/gone\"",
     "displayMsg 103E@S@2@ wexdiagsweepErr.xml 1 2 1 [VANTOHOME] [{root}/gone]",
     "103E The directory named by the VANTOHOME environment variable does not exist: {root}/gone"},
    {"VantoHomeIsAFile",
     [](HostFixture &f, std::string *root) {
         // The path exists this time, so the command gets past the existence check and fails on
         // the file type, with 104E instead of 103E.
         FailureChecks::write(*root + "/plain");
         self(f).env_["VANTOHOME"] = *root + "/plain";
         return std::vector<std::string>{"-s", "far"};
     },
     "The specified VANTOHOME value does not appear to be a directory:\n\"{root}/plain\"",
     "displayMsg 104E@S@2@ wexdiagsweepErr.xml 1 2 1 [VANTOHOME] [{root}/plain]",
     "104E The VANTOHOME environment variable does not name a directory: {root}/plain"},
    {"ScriptMissingWithoutOptions",
     [](HostFixture &f, std::string *) {
         // Without arguments the message names the installation directory. The next case removes
         // the same script but passes an option, and there the message names the script's full
         // path.
         unlink((self(f).install_ + "/bin/diagsweep").c_str());
         return std::vector<std::string>{};
     },
     "VANTOHOME is set to \"{root}/inst\".\n",  // this check has no trace text of its own
     "displayMsg 115E@S@1@ wexdiagsweepErr.xml 1 1 1 [{root}/inst]",
     "115E The diagnostics collection script was not found: {root}/inst"},
    {"ScriptMissingInLocalMode",
     [](HostFixture &f, std::string *) {
         unlink((self(f).install_ + "/bin/diagsweep").c_str());
         return std::vector<std::string>{"-d", "/x"};
     },
     "The diagsweep script does not appear to exist:\n\"{root}/inst/bin/diagsweep\"",
     "displayMsg 115E@S@1@ wexdiagsweepErr.xml 1 1 1 [{root}/inst/bin/diagsweep]",
     "115E The diagnostics collection script was not found: {root}/inst/bin/diagsweep"},
    {"InstallDirOptionMissing",
     [](HostFixture &, std::string *) { return std::vector<std::string>{"-c", "/nonexistent/dir"}; },
     "The specified VANTOHOME directory does not appear to exist:\n\"/nonexistent/dir\"",
     "displayMsg 117E@S@1@ wexdiagsweepErr.xml 1 1 1 [/nonexistent/dir]",
     "117E The installation directory does not exist or is not a directory: /nonexistent/dir"},
    {"InstallDirOptionIsAFile",
     [](HostFixture &, std::string *root) {
         // An installation directory given as an option has one id, 117E, whether it is missing or
         // is a file. The trace text still tells the two apart.
         FailureChecks::write(*root + "/plain");
         return std::vector<std::string>{"--VantoHome", *root + "/plain", "-s", "LOCALHOST"};
     },
     "The specified VANTOHOME value does not appear to be a directory:\n\"{root}/plain\"",
     "displayMsg 117E@S@1@ wexdiagsweepErr.xml 1 1 1 [{root}/plain]",
     "117E The installation directory does not exist or is not a directory: {root}/plain"},
    {"JarDirectoryMissing",
     [](HostFixture &f, std::string *root) {
         // The variable is set, so the message can show the path that was tried. In the next case
         // it is unset, and the message shows the variable's name instead.
         self(f).env_["PRYX_BASE"] = *root + "/nobase";
         return std::vector<std::string>{"-s", "far", "-u", "u", "-p", "p"};
     },
     "Can not locate the jar files directory needed by this command.",
     "displayMsg 105E@S@1@ wexdiagsweepErr.xml 1 1 1 [{root}/nobase/jars]",
     "105E The jar files directory needed by this command cannot be found: {root}/nobase/jars"},
    {"PryxBaseUnset",
     [](HostFixture &f, std::string *) {
         self(f).env_.erase("PRYX_BASE");
         return std::vector<std::string>{"-s", "far", "-u", "u", "-p", "p"};
     },
     "Can not locate the jar files directory needed by this command.",
     "displayMsg 105E@S@1@ wexdiagsweepErr.xml 1 1 1 [PRYX_BASE]",
     "105E The jar files directory needed by this command cannot be found: PRYX_BASE"},
    {"JarMissing",
     [](HostFixture &f, std::string *) {
         // Only this jar is removed, so the message has to name the one that is missing and not
         // just the directory.
         unlink((self(f).jars_ + "/netporter.jar").c_str());
         return std::vector<std::string>{"-s", "far", "-u", "u", "-p", "p"};
     },
     "Could not locate jar file \"{root}/base/jars/netporter.jar\".",
     "displayMsg 106E@S@1@ wexdiagsweepErr.xml 1 1 1 [{root}/base/jars/netporter.jar]",
     "106E A jar file needed by this command cannot be found or is not a regular file: "
     "{root}/base/jars/netporter.jar"},
    {"JarIsADirectory",
     [](HostFixture &f, std::string *) {
         std::string jar = self(f).jars_ + "/plume.jar";
         // On the second run the path is already a directory, so unlink and mkdir both fail. Their
         // results are ignored and the state stays as the case needs it.
         unlink(jar.c_str());
         mkdir(jar.c_str(), 0755);
         return std::vector<std::string>{"-s", "far", "-u", "u", "-p", "p"};
     },
     "Could not locate jar file \"{root}/base/jars/plume.jar\".",
     "displayMsg 106E@S@1@ wexdiagsweepErr.xml 1 1 1 [{root}/base/jars/plume.jar]",
     "106E A jar file needed by this command cannot be found or is not a regular file: "
     "{root}/base/jars/plume.jar"},
};

TEST_P(FailureChecks, TracesShowsTheMessageAndEndsWithStatus8) {
    const FailureCase &c = GetParam();
    // Must come before run(), since the case edits env_ and the files that the command will see.
    std::vector<std::string> args = c.setUp(*this, &root_);
    HostResult result = run(args);

    EXPECT_EQ(result.exitCode, 8);
    std::vector<std::string> messages = traceMessages(trace(), "diagsweep");
    // std::find compares whole messages, so extra text around the expected one would fail.
    EXPECT_NE(std::find(messages.begin(), messages.end(), expand(c.trace, root_)), messages.end())
        << trace();
    // The failed check shows exactly one message, sets the flag and the
    // process ends there: no command string, no return to the host.
    std::string calls = callLog();
    std::string last = expand(c.call, root_) + "\nended inside the command, flag Y\n";
    // Compares the end of the log only. The size test comes first because the unsigned subtraction
    // would wrap on a log shorter than the expected text.
    EXPECT_TRUE(calls.size() >= last.size() && calls.compare(calls.size() - last.size(), last.size(), last) == 0)
        << calls;
    // A substring check, as some cases give only the start of the line, such as "102E The
    // VANTOHOME".
    EXPECT_TRUE(contains(result.out, expand(c.shown, root_))) << result.out;
    for (const std::string &m : messages) EXPECT_FALSE(contains(m, "Executing")) << m;
    EXPECT_TRUE(scriptRuns().empty());
    EXPECT_TRUE(javaRuns().empty());
    // The process ended inside the command: no exit event for it.
    EXPECT_FALSE(contains(trace(), " diagsweep exit")) << trace();

    // The failure's text is written whatever the level.
    env_["AGENT_TRACE"] = "none";
    // Called again for its effect on the fixture; the arguments it returns are dropped because
    // args still holds the same ones.
    c.setUp(*this, &root_);
    EXPECT_EQ(run(args).exitCode, 8);
    messages = traceMessages(trace(), "diagsweep");
    EXPECT_NE(std::find(messages.begin(), messages.end(), expand(c.trace, root_)), messages.end())
        << trace();
}

// The names become part of the test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Checks, FailureChecks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

}  // namespace
}  // namespace plugintest
