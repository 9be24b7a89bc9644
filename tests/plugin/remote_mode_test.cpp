// Remote collection: the Java client's command line, the prompts, CLASSPATH
// and PATH, the Java home rule of the host, and the masked password.
#include <sys/stat.h>

#include "tests/plugin/host_fixture.h"

namespace plugintest {
namespace {

using Args = std::vector<std::string>;

struct RemoteCase {
    const char *name;
    Args args;
    std::string input;  // answers to the prompts, one a line
    Args received;      // the client's arguments after the class name
    std::string shown;  // the traced command after the class name
};

void PrintTo(const RemoteCase &c, std::ostream *os) { *os << c.name; }

class RemoteCommand : public HostFixture, public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(RemoteCommand, RunsTheJavaClientWithTheseArguments) {
    const RemoteCase &c = GetParam();
    HostResult result = run(c.args, c.input);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(javaRuns().size(), 1u) << trace();
    ChildRun expected = {kJavaClass};
    expected.insert(expected.end(), c.received.begin(), c.received.end());
    EXPECT_EQ(javaRuns()[0], expected);
    EXPECT_TRUE(scriptRuns().empty());
    EXPECT_FALSE(contains(callLog(), "113I")) << callLog();
    EXPECT_TRUE(contains(trace(), std::string(" diagsweep Executing the following command string: \njava  ") +
                                      kJavaClass + c.shown + "\n"))
        << trace();
}

const RemoteCase kRemoteCases[] = {
    {"UserAndPasswordGiven", {"-s", "far", "-u", "bob", "-p", "pw"}, "",
     {"-s", "far", "-u", "bob", "-p", "pw"}, " -s \"far\" -u \"bob\" -p \"****\""},
    {"BothPrompted", {"--server", "far"}, "alice\nsecret\n",
     {"--server", "far", "-u", "alice", "-p", "secret"}, " --server \"far\" -u \"alice\" -p \"****\""},
    {"OnlyPasswordPrompted", {"-S", "FAR", "--userid", "bob"}, "secret\n",
     {"-S", "FAR", "--userid", "bob", "-p", "secret"}, " -S \"FAR\" --userid \"bob\" -p \"****\""},
    {"OnlyUserPrompted", {"-s", "far", "-p", "pw"}, "alice\n",
     {"-s", "far", "-p", "pw", "-u", "alice"}, " -s \"far\" -p \"****\" -u \"alice\""},
    {"OtherArgumentsPassedOn", {"-s", "far", "-x", "plain", "-o", "a", "-d", "/out", "-u", "u", "-p", "p"}, "",
     {"-s", "far", "-x", "plain", "-o", "a", "-d", "/out", "-u", "u", "-p", "p"},
     " -s \"far\" -x \"plain\" -o \"a\" -d \"/out\" -u \"u\" -p \"****\""},
    // A "-u" or "-p" given last without its value counts as not given: the
    // prompted pair takes its place, so the client cannot take it for a
    // value.  Any other option given last is passed on as it stands.
    {"PasswordWithoutValuePrompts", {"-s", "far", "-u", "bob", "-p"}, "secret\n",
     {"-s", "far", "-u", "bob", "-p", "secret"}, " -s \"far\" -u \"bob\" -p \"****\""},
    {"UserWithoutValuePrompts", {"-s", "far", "-p", "pw", "-U"}, "alice\n",
     {"-s", "far", "-p", "pw", "-u", "alice"}, " -s \"far\" -p \"****\" -u \"alice\""},
    {"DirectoryWithoutValuePassedOn", {"-s", "far", "-u", "u", "-p", "p", "--directory"}, "",
     {"-s", "far", "-u", "u", "-p", "p", "--directory"}, " -s \"far\" -u \"u\" -p \"****\" --directory"},
    {"ShortDirectoryWithoutValuePassedOn", {"-s", "srv", "-u", "bob", "-p", "pw", "-d"}, "",
     {"-s", "srv", "-u", "bob", "-p", "pw", "-d"}, " -s \"srv\" -u \"bob\" -p \"****\" -d"},
    {"OptionsWithoutValuesPassedOn", {"-s", "far", "-u", "u", "-p", "p", "-o"}, "",
     {"-s", "far", "-u", "u", "-p", "p", "-o"}, " -s \"far\" -u \"u\" -p \"****\" -o"},
    {"ServerGivenLastPassedOn", {"-s", "far", "-u", "u", "-p", "p", "--SERVER"}, "",
     {"-s", "far", "-u", "u", "-p", "p", "--SERVER"}, " -s \"far\" -u \"u\" -p \"****\" --SERVER"},
    // Last, but taken as the value of the option before it: passed on, so
    // that the client reads the arguments as the plug-in did.
    {"LastWordTakenAsAValuePassedOn", {"-s", "far", "-u", "-p"}, "secret\n",
     {"-s", "far", "-u", "-p", "-p", "secret"}, " -s \"far\" -u -p -p \"****\""},
    {"EmptyAnswersAtEndOfInput", {"-s", "far"}, "", {"-s", "far", "-u", "", "-p", ""},
     " -s \"far\" -u \"\" -p \"****\""},
};

INSTANTIATE_TEST_SUITE_P(Remote, RemoteCommand, ::testing::ValuesIn(kRemoteCases),
                         [](const ::testing::TestParamInfo<RemoteCase> &info) { return info.param.name; });

class RemoteEnvironment : public HostFixture {
protected:
    std::string classPath() const {
        std::string cp = jars_ + "/:";
        for (const char *jar : kJarNames) cp += jars_ + "/" + jar + ":";
        return cp;
    }
    Args defaultArgs() const { return {"-s", "far", "-u", "u", "-p", "p"}; }
};

TEST_F(RemoteEnvironment, ClassPathAndPathAreBuiltTracedAndOutliveThePlugin) {
    env_["CLASSPATH"] = "/earlier";
    // Unloading takes the framework's process-lifetime tables out of the
    // leak checker's sight; they are not this test's concern.
    env_["ASAN_OPTIONS"] += ":detect_leaks=0";
    HostResult result = run(defaultArgs(), "", {"-e", "CLASSPATH", "-e", "PATH"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string path = javaHome_ + "/jre/bin:" + javaHome_ + "/bin:" + basePath_;
    auto env = javaEnvironment();
    EXPECT_EQ(env["CLASSPATH"], classPath());
    EXPECT_EQ(env["PATH"], path);
    // After the plug-in is unloaded the host still sees both values.
    EXPECT_TRUE(contains(result.out, "CLASSPATH=" + classPath() + "\nPATH=" + path + "\n")) << result.out;

    std::vector<std::string> m = traceMessages(trace(), "diagsweep");
    for (const std::string &line : {
             "JavaHome = \"" + javaHome_ + "\"",
             "Jar file location: \"" + jars_ + "/\"",
             "Using the following CLASSPATH: \"" + classPath() + "\"",
             "Prepending the detected JavaHome location, \"" + javaHome_ + "\", to the PATH environment variable.",
             "Updated PATH: " + path,
         })
        EXPECT_NE(std::find(m.begin(), m.end(), line), m.end()) << line << "\n" << trace();
}

TEST_F(RemoteEnvironment, EveryLineIsWrittenWhateverTheLevelAndInOrder) {
    // With no level at all only the option list's detail lines and the
    // entry and exit events are left out.
    env_["AGENT_TRACE"] = "none";
    ASSERT_EQ(run({"-s", "far", "-o", "a", "-u", "u", "-p", "p"}).exitCode, 0) << trace();
    std::string path = javaHome_ + "/jre/bin:" + javaHome_ + "/bin:" + basePath_;
    std::vector<std::string> expected = {
        "VANTOHOME is set to \"" + install_ + "\".\n",
        "server :far",
        "username :u",
        "password :****",
        "JavaHome = \"" + javaHome_ + "\"",
        "Jar file location: \"" + jars_ + "/\"",
        "Using the following CLASSPATH: \"" + classPath() + "\"",
        "Prepending the detected JavaHome location, \"" + javaHome_ + "\", to the PATH environment variable.",
        "Updated PATH: " + path,
        std::string("Executing the following command string: \njava  ") + kJavaClass +
            " -s \"far\" -o \"a\" -u \"u\" -p \"****\"",
    };
    EXPECT_EQ(traceMessages(trace(), "diagsweep"), expected) << trace();
}

TEST_F(RemoteEnvironment, BaseDirectoryMayComeFromTheFrameworkConfiguration) {
    env_.erase("PRYX_BASE");
    writeFile(root_ + "/agent.env", "PRYX_BASE=" + root_ + "/base\n");
    env_["AGENT_ENV_FILE"] = root_ + "/agent.env";
    ASSERT_EQ(run(defaultArgs()).exitCode, 0) << trace();
    EXPECT_EQ(javaEnvironment()["CLASSPATH"], classPath());
}

struct JavaHomeCase {
    const char *name;
    // Prepares the fixture; returns the Java home the host should find.
    std::string (*setUp)(RemoteEnvironment &f, const std::string &root);
    const char *pathFront;  // what the PATH gains in front, "{home}" for the Java home
    Args extra;             // arguments besides the server, user and password
};

void PrintTo(const JavaHomeCase &c, std::ostream *os) { *os << c.name; }

class JavaHomeRule : public RemoteEnvironment, public ::testing::WithParamInterface<JavaHomeCase> {
public:
    using HostFixture::env_;
    using HostFixture::install_;
};

JavaHomeRule &rule(RemoteEnvironment &f) { return static_cast<JavaHomeRule &>(f); }

TEST_P(JavaHomeRule, HostFindsTheJavaHomeAndItsBinDirectoriesLeadThePath) {
    std::string home = GetParam().setUp(*this, root_);
    Args args = defaultArgs();
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
    ASSERT_EQ(run(args).exitCode, 0) << trace();
    std::string front = GetParam().pathFront;
    for (size_t at; (at = front.find("{home}")) != std::string::npos;) front.replace(at, 6, home);
    EXPECT_EQ(javaEnvironment()["PATH"], front + basePath_);
    EXPECT_TRUE(contains(trace(), "JavaHome = \"" + home + "\"\n")) << trace();
}

const JavaHomeCase kJavaHomeCases[] = {
    {"BundledWithTheInstallation",
     [](RemoteEnvironment &f, const std::string &) {
         std::string bundled = rule(f).install_ + "/java";
         mkdir(bundled.c_str(), 0755);
         mkdir((bundled + "/bin").c_str(), 0755);
         rule(f).env_["JAVA_HOME"] = "/elsewhere";
         return bundled;
     },
     "{home}/bin:", {}},
    {"JavaHomeVariable",
     [](RemoteEnvironment &f, const std::string &root) {
         std::string home = root + "/jh";
         mkdir(home.c_str(), 0755);
         mkdir((home + "/jre").c_str(), 0755);
         mkdir((home + "/jre/bin").c_str(), 0755);
         rule(f).env_["JAVA_HOME"] = home;
         return home;
     },
     "{home}/jre/bin:", {}},
    {"JavaOnPath",
     [](RemoteEnvironment &, const std::string &root) { return root + "/jdk"; },
     "{home}/jre/bin:{home}/bin:", {}},
    {"InstallDirOptionPlaysNoPart",
     [](RemoteEnvironment &f, const std::string &root) {
         std::string other = root + "/other";
         mkdir(other.c_str(), 0755);
         mkdir((other + "/java").c_str(), 0755);  // would be taken if "-c" counted
         rule(f).env_["JAVA_HOME"] = root + "/jdk";
         return root + "/jdk";
     },
     "{home}/jre/bin:{home}/bin:",
     {"-c", "other"}},
};

INSTANTIATE_TEST_SUITE_P(Rule, JavaHomeRule, ::testing::ValuesIn(kJavaHomeCases),
                         [](const ::testing::TestParamInfo<JavaHomeCase> &info) { return info.param.name; });

TEST_F(RemoteEnvironment, NoJavaHomeLeavesThePathAlone) {
    // The stand-in java is not on this PATH; the shell then finds no java.
    env_["PATH"] = "/nonexistent";
    HostResult result = run(defaultArgs());
    EXPECT_EQ(result.exitCode, 127);
    EXPECT_TRUE(contains(trace(), "JavaHome = \"\"\n")) << trace();
    EXPECT_FALSE(contains(trace(), "Updated PATH")) << trace();
}

TEST_F(RemoteEnvironment, UnsetPathIsTracedAndLeftUnset) {
    env_.erase("PATH");
    env_["JAVA_HOME"] = javaHome_;
    env_["ASAN_OPTIONS"] += ":detect_leaks=0";
    HostResult result = run(defaultArgs(), "", {"-e", "PATH"});
    EXPECT_TRUE(contains(result.out, "PATH unset\n")) << result.out;
    EXPECT_TRUE(contains(trace(), " diagsweep Could not retrieve the PATH variable from the environment.\n"))
        << trace();
}

class PasswordMasking : public HostFixture {
protected:
    // No trace line, message, output or child environment holds secret.
    void expectHidden(const HostResult &result, const std::string &secret) {
        EXPECT_FALSE(contains(trace(), secret)) << trace();
        EXPECT_FALSE(contains(callLog(), secret)) << callLog();
        EXPECT_FALSE(contains(result.out, secret)) << result.out;
        EXPECT_FALSE(contains(result.err, secret)) << result.err;
        for (const auto &kv : javaEnvironment()) EXPECT_FALSE(contains(kv.second, secret)) << kv.first;
    }
};

TEST_F(PasswordMasking, EveryGivenPasswordIsMaskedByPosition) {
    // The last password is the server's name as well: masking goes by
    // position, so the server still shows.
    HostResult result = run({"-s", "Pw1far", "-p", "Pw1", "-P", "-Pw2", "--PASSWORD", "Pw1far", "-u", "u"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(javaRuns().size(), 1u);
    EXPECT_EQ(javaRuns()[0], (ChildRun{kJavaClass, "-s", "Pw1far", "-p", "Pw1", "-P", "-Pw2", "--PASSWORD",
                                       "Pw1far", "-u", "u"}));
    EXPECT_TRUE(contains(trace(), std::string("java  ") + kJavaClass +
                                      " -s \"Pw1far\" -p \"****\" -P **** --PASSWORD \"****\" -u \"u\"\n"))
        << trace();
    std::vector<std::string> m = traceMessages(trace(), "diagsweep");
    EXPECT_EQ(std::count(m.begin(), m.end(), "password :****"), 3);
    for (const auto &kv : javaEnvironment()) EXPECT_FALSE(contains(kv.second, "Pw1")) << kv.first;
    EXPECT_FALSE(contains(callLog(), "Pw1"));
}

TEST_F(PasswordMasking, TheWordAfterAPasswordOptionIsMaskedWhereverTheScanPutIt) {
    // "-p" taken as another option's value: the word after it still reaches
    // the client as written, and is still a password to whoever typed it.
    const struct {
        Args args;
        bool prompted;      // no password option was given
        std::string shown;  // the traced command after the class name
    } cases[] = {
        {{"-s", "-p", "Secr3t", "-u", "u"}, true, " -s -p \"****\" -u \"u\" -p \"****\""},
        {{"-s", "far", "-u", "--password", "Secr3t"}, true,
         " -s \"far\" -u --password \"****\" -p \"****\""},
        {{"-s", "far", "-u", "u", "-p", "-p", "Secr3t"}, false, " -s \"far\" -u \"u\" -p **** \"****\""},
    };
    for (const auto &c : cases) {
        HostResult result = run(c.args, "pw\n");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        ASSERT_EQ(javaRuns().size(), 1u);
        ChildRun expected = {kJavaClass};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        if (c.prompted) expected.insert(expected.end(), {"-p", "pw"});
        EXPECT_EQ(javaRuns()[0], expected);
        EXPECT_TRUE(contains(trace(), std::string("java  ") + kJavaClass + c.shown + "\n")) << trace();
        expectHidden(result, "Secr3t");
    }
}

TEST_F(PasswordMasking, PromptedPasswordIsMasked) {
    HostResult result = run({"-s", "far"}, "alice\nS3cr#t\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(javaRuns().size(), 1u);
    EXPECT_EQ(javaRuns()[0].back(), "S3cr#t");
    expectHidden(result, "S3cr#t");
}

}  // namespace
}  // namespace plugintest
