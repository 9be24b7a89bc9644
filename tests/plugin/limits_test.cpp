// Texts built in fixed areas: one that fits exactly is run, one that would
// not fit is refused with a trace and status 8, never cut short and run.
#include <sys/stat.h>

#include "tests/plugin/host_fixture.h"

namespace plugintest {
namespace {

using Args = std::vector<std::string>;

class BoundedTexts : public HostFixture {
protected:
    // An output directory that makes the local command line length bytes long.
    std::string directoryForLine(size_t length) const {
        size_t fixed = (install_ + "/bin/diagsweep").size() + std::string(" -noprompt \"\"").size();
        return "/" + std::string(length - fixed - 1, 'd');
    }
    void expectRefused(const HostResult &result, const std::string &what, int area) {
        EXPECT_EQ(result.exitCode, 8);
        EXPECT_TRUE(contains(trace(), " diagsweep The " + what + " would not fit in its " + std::to_string(area) +
                                          "-byte area; nothing is run.\n"))
            << trace();
        EXPECT_TRUE(scriptRuns().empty());
        EXPECT_TRUE(javaRuns().empty());
        EXPECT_FALSE(contains(trace(), "Executing"));
        EXPECT_TRUE(contains(callLog(), "ended inside the command, flag Y\n")) << callLog();
    }
    // A directory under the root whose path is length bytes long.
    std::string directoryOfLength(size_t length) const {
        std::string dir = root_ + "/";
        dir += std::string(length - dir.size(), 'b');
        mkdir(dir.c_str(), 0755);
        return dir;
    }
};

TEST_F(BoundedTexts, CommandLineThatFillsItsAreaRuns) {
    std::string dir = directoryForLine(4095);
    ASSERT_EQ(run({"-d", dir}).exitCode, 0);
    ASSERT_EQ(scriptRuns().size(), 1u);
    EXPECT_EQ(scriptRuns()[0].back(), dir);
}

TEST_F(BoundedTexts, CommandLineOneByteTooLongIsRefused) {
    expectRefused(run({"-d", directoryForLine(4096)}), "diagsweep command line", 4096);
}

TEST_F(BoundedTexts, ClientCommandLineTooLongIsRefused) {
    expectRefused(run({"-s", "far", std::string(4100, 'a'), "-u", "u", "-p", "p"}), "Java client command line",
                  4096);
}

TEST_F(BoundedTexts, LongBaseDirectoryFailsOnlyTheRemoteMode) {
    env_["PRYX_BASE"] = "/" + std::string(250, 'p');  // + "/jars" is 256 bytes
    expectRefused(run({"-s", "far", "-u", "u", "-p", "p"}), "jar files directory", 256);
    EXPECT_EQ(run({"-o", "a"}).exitCode, 0);
    EXPECT_EQ(scriptRuns().size(), 1u);
}

TEST_F(BoundedTexts, BaseDirectoryThatFillsItsAreaIsChecked) {
    env_["PRYX_BASE"] = "/" + std::string(249, 'p');  // + "/jars" is 255 bytes: fits
    HostResult result = run({"-s", "far", "-u", "u", "-p", "p"});
    EXPECT_EQ(result.exitCode, 8);
    EXPECT_TRUE(contains(callLog(), "displayMsg 105E@S@1@ wexdiagsweepErr.xml 1 1 1 [/" + std::string(249, 'p') +
                                        "/jars]\n"))
        << callLog();
}

TEST_F(BoundedTexts, JarPathTooLongIsRefused) {
    // The jar directory with "/" is 240 bytes: the first four jar paths fit
    // in 256 bytes, "RemoteDiagSweepCLI.jar" does not.
    std::string base = directoryOfLength(240 - std::string("/jars/").size());
    std::string jars = base + "/jars";
    mkdir(jars.c_str(), 0755);
    for (int i = 0; i < 4; ++i) writeFile(jars + "/" + kJarNames[i], "");
    env_["PRYX_BASE"] = base;
    expectRefused(run({"-s", "far", "-u", "u", "-p", "p"}), "jar file path", 256);
}

TEST_F(BoundedTexts, JavaHomeTooLongIsRefused) {
    env_["JAVA_HOME"] = "/" + std::string(255, 'j');
    expectRefused(run({"-s", "far", "-u", "u", "-p", "p"}), "Java home", 256);
}

TEST_F(BoundedTexts, JavaHomeThatFillsItsAreaIsTakenButItsBinCheckIsRefused) {
    // The home fits whole (255 bytes); home + "/jre/bin" does not.
    std::string home = directoryOfLength(255);
    env_["JAVA_HOME"] = home;
    expectRefused(run({"-s", "far", "-u", "u", "-p", "p"}), "Java home directory to check", 256);
    EXPECT_TRUE(contains(trace(), "JavaHome = \"" + home + "\"\n"));
}

TEST_F(BoundedTexts, PathAssignmentTooLongIsRefused) {
    env_["PATH"] = basePath_ + ":/" + std::string(4090, 'q');
    expectRefused(run({"-s", "far", "-u", "u", "-p", "p"}), "PATH assignment", 4096);
}

}  // namespace
}  // namespace plugintest
