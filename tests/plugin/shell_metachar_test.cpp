// Values from outside reach the child unchanged and cannot change the
// command: every shell metacharacter, and a set of injection attempts, fed
// through every input the command line carries.  The working directory is
// the fixture's root, where an injected "touch canary" would leave a file.
#include <sys/stat.h>

#include "tests/plugin/host_fixture.h"

namespace plugintest {
namespace {

using Args = std::vector<std::string>;

// The first loop makes one value per metacharacter, so ';' gives "a;b"; the second adds whole
// injection attempts and awkward lone values such as the empty string and a single quote. No value
// contains "/", which lets the test use each one as part of a single directory name.
std::vector<std::string> hostileValues() {
    std::vector<std::string> values;
    // Wrapping the literal in std::string leaves its terminating NUL out of the loop; a NUL could
    // not travel inside a command line argument.
    for (char c : std::string(";&|$`\\\"'()<>*?~ \t\n")) values.push_back(std::string("a") + c + "b");
    for (const char *v : {"$(touch canary)", "`touch canary`", ";touch canary", "&touch canary",
                          "|touch canary", ">canary", "x\ntouch canary\n", "';touch canary;'",
                          "\";touch canary;\"", "\\\";touch canary;#", "\\", "$", "~", "*", "$HOME",
                          " ", "", "'", "\"", "${IFS}touch${IFS}canary"})
        values.push_back(v);
    return values;
}

struct Input {
    const char *name;
    // Selects the recorder that must hold the run: the java client's when true, the diagsweep
    // script's when false. The other one must stay empty.
    bool remote;
    bool viaPrompt;  // the value is typed in answer to a prompt (one line)
    bool asDirectory;  // the value names an installation directory
    // The arguments and prompt answers that carry value, and what the child
    // must receive (for the script: $0 first; for java: after the class).
    void (*build)(const std::string &root, const std::string &value, Args *args, std::string *input,
                  ChildRun *expected);
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside Input. Without
// it a failure would print the raw bytes of the struct.
void PrintTo(const Input &c, std::ostream *os) { *os << c.name; }

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// build. A row's expected arguments also fix their order: for CollectionOption with "a;b", the
// arguments -o a;b w must arrive as "-a;b", "-w", "-noprompt", the value still one word behind its
// dash. An output directory comes after "-noprompt". Rows for java leave out the class name, which
// the test puts in front.
const Input kInputs[] = {
    {"VantoHome", false, false, true,
     [](const std::string &, const std::string &dir, Args *, std::string *, ChildRun *e) {
         *e = {dir + "/bin/diagsweep", "-noprompt"};
     }},
    {"InstallDirOption", false, false, true,
     [](const std::string &, const std::string &dir, Args *a, std::string *, ChildRun *e) {
         *a = {"-c", dir, "-o", "k"};
         *e = {dir + "/bin/diagsweep", "-k", "-noprompt"};
     }},
    {"CollectionOption", false, false, false,
     [](const std::string &root, const std::string &v, Args *a, std::string *, ChildRun *e) {
         *a = {"-o", v, "w"};
         *e = {root + "/inst/bin/diagsweep", "-" + v, "-w", "-noprompt"};
     }},
    {"OutputDirectory", false, false, false,
     [](const std::string &root, const std::string &v, Args *a, std::string *, ChildRun *e) {
         *a = {"-d", v};
         *e = {root + "/inst/bin/diagsweep", "-noprompt", v};
     }},
    {"ClientArgument", true, false, false,
     [](const std::string &, const std::string &v, Args *a, std::string *, ChildRun *e) {
         *a = {"-s", "far", v, "-u", "u", "-p", "p"};
         *e = {"-s", "far", v, "-u", "u", "-p", "p"};
     }},
    {"ClientDashArgument", true, false, false,
     [](const std::string &, const std::string &v, Args *a, std::string *, ChildRun *e) {
         *a = {"-s", "far", "-" + v, "-u", "u", "-p", "p"};
         *e = {"-s", "far", "-" + v, "-u", "u", "-p", "p"};
     }},
    {"Server", true, false, false,
     [](const std::string &, const std::string &v, Args *a, std::string *, ChildRun *e) {
         *a = {"-s", "far" + v, "-u", "u", "-p", "p"};
         *e = {"-s", "far" + v, "-u", "u", "-p", "p"};
     }},
    {"UserOption", true, false, false,
     [](const std::string &, const std::string &v, Args *a, std::string *, ChildRun *e) {
         *a = {"-s", "far", "-u", v, "-p", "p"};
         *e = {"-s", "far", "-u", v, "-p", "p"};
     }},
    {"PasswordOption", true, false, false,
     [](const std::string &, const std::string &v, Args *a, std::string *, ChildRun *e) {
         *a = {"-s", "far", "-u", "u", "-p", v};
         *e = {"-s", "far", "-u", "u", "-p", v};
     }},
    {"PromptedUser", true, true, false,
     [](const std::string &, const std::string &v, Args *a, std::string *in, ChildRun *e) {
         *a = {"-s", "far", "-p", "p"};
         *in = v + "\n";
         *e = {"-s", "far", "-p", "p", "-u", v};
     }},
    {"PromptedPassword", true, true, false,
     [](const std::string &, const std::string &v, Args *a, std::string *in, ChildRun *e) {
         *a = {"-s", "far", "-u", "u"};
         *in = v + "\n";
         *e = {"-s", "far", "-u", "u", "-p", v};
     }},
};

class ShellMetacharacters : public HostFixture, public ::testing::WithParamInterface<Input> {};

// Runs the host once per value and compares the child's complete argument list with the one build
// predicts. The exact comparison shows the value was neither split nor altered, while the canary
// and the run counts show that nothing else was started.
TEST_P(ShellMetacharacters, ReachTheChildUnchangedAndRunNothingElse) {
    const Input &in = GetParam();
    // Numbers the directories so that each value gets a fresh one: the first is <root>/i0a;b, and
    // the empty value still yields a name of its own.
    int n = 0;
    for (const std::string &value : hostileValues()) {
        if (in.viaPrompt && value.find('\n') != std::string::npos) continue;  // an answer is one line
        SCOPED_TRACE(::testing::Message() << "value [" << value << "]");
        std::string carried = value;
        if (in.asDirectory) {
            // A directory of its own whose name holds the value.
            carried = root_ + "/i" + std::to_string(n++) + value;
            makeInstallation(carried);
            // This row passes no arguments, so the environment is the only way the directory
            // reaches the host. InstallDirOption leaves the variable alone, and its directory has
            // to come from -c.
            if (std::string(in.name) == "VantoHome") env_["VANTOHOME"] = carried;
        }
        Args args;
        std::string input;
        ChildRun expected;
        in.build(root_, carried, &args, &input, &expected);
        HostResult result = run(args, input);

        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_FALSE(canaryExists());
        std::vector<ChildRun> runs = in.remote ? javaRuns() : scriptRuns();
        // Must stop the test here, because runs[0] below needs an element. Expecting exactly one
        // run for every value also means that records must not pile up from one pass to the next.
        ASSERT_EQ(runs.size(), 1u) << trace();
        if (in.remote) expected.insert(expected.begin(), kJavaClass);
        EXPECT_EQ(runs[0], expected);
        EXPECT_TRUE((in.remote ? scriptRuns() : javaRuns()).empty());
        // Undoes the change made for VantoHome before the next value.
        env_["VANTOHOME"] = install_;
    }
}

// The names become part of the test names, so each must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Inputs, ShellMetacharacters, ::testing::ValuesIn(kInputs),
                         [](const ::testing::TestParamInfo<Input> &info) { return info.param.name; });

}  // namespace
}  // namespace plugintest
