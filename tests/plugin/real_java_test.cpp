// The remote command through a real Java launcher: a tiny client class of
// our own, named as the command line requires and packed into the fifth
// jar, records the arguments it was given.  Skipped without a JDK.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/plugin/host_fixture.h"

namespace plugintest {
namespace {

// The directory on PATH that holds an executable program, or "".
std::string directoryOf(const char *program) {
    const char *path = getenv("PATH");
    std::string entries = path ? path : "";
    size_t start = 0;
    // "<=" lets an empty last entry take its turn and be skipped. For "/a:/b" start goes 0, 3, 6
    // and the loop ends, as 6 is past the length of 5.
    while (start <= entries.size()) {
        size_t end = entries.find(':', start);
        if (end == std::string::npos) end = entries.size();
        std::string dir = entries.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return dir;
        start = end + 1;
    }
    return "";
}

// The package and class must match kJavaClass, or the launcher cannot find the client. Arguments
// are written NUL-ended to a file named by the environment, apart from the host's output.
const char kClientSource[] =
    "package com.zarn.merova.neb.diagsweep;\n"
    "import java.io.FileOutputStream;\n"
    "import java.io.OutputStream;\n"
    "import java.nio.charset.StandardCharsets;\n"
    "public class DiagSweep {\n"
    "    public static void main(String[] args) throws Exception {\n"
    "        try (OutputStream out = new FileOutputStream(System.getenv(\"DS_JAVA_RECORD\"))) {\n"
    "            for (String a : args) { out.write(a.getBytes(StandardCharsets.UTF_8)); out.write(0); }\n"
    "        }\n"
    "    }\n"
    "}\n";

class RealJava : public HostFixture {};

TEST_F(RealJava, ArgumentsSurviveTheJavaLauncher) {
    std::string javac = directoryOf("javac"), jar = directoryOf("jar"), java = directoryOf("java");
    if (javac.empty() || jar.empty() || java.empty()) GTEST_SKIP() << "no JDK on PATH";

    std::string src = root_ + "/src/com/zarn/merova/neb/diagsweep";
    // mkdir makes one level at a time, so parents are listed before their children.
    for (const char *d : {"/src", "/src/com", "/src/com/zarn", "/src/com/zarn/merova", "/src/com/zarn/merova/neb",
                          "/src/com/zarn/merova/neb/diagsweep", "/classes", "/filler"})
        mkdir((root_ + d).c_str(), 0755);
    writeFile(src + "/DiagSweep.java", kClientSource);
    writeFile(root_ + "/filler/readme.txt", "filler\n");
    std::string build = "cd " + root_ + " && " + javac + "/javac -d classes " + src + "/DiagSweep.java && " + jar +
                        "/jar cf " + jars_ + "/RemoteDiagSweepCLI.jar -C classes .";
    // Replaces the empty files from SetUp() with real archives; the loop stops before the fifth
    // jar, which holds the client.
    for (int i = 0; i < 4; ++i) build += " && " + jar + "/jar cf " + jars_ + "/" + kJarNames[i] + " -C filler .";
    ASSERT_EQ(system(build.c_str()), 0) << build;

    env_["PATH"] = java + ":/usr/bin:/bin";
    env_["DS_JAVA_RECORD"] = root_ + "/real.rec";
    // These hold characters a shell would act on: spaces, a tab, quotes, semicolons, a backslash
    // and two command substitutions. User and password are given, so no prompt waits for input.
    std::vector<std::string> args = {"-s", "far", "a b", "$(touch canary)", "-x;y", "`touch canary`",
                                     "tab\there", "-u", "u'v", "-p", "p\"w\\$"};
    HostResult result = run(args);
    ASSERT_EQ(result.exitCode, 0) << result.err << trace();

    std::string record = readFile(root_ + "/real.rec");
    std::vector<std::string> received;
    for (size_t start = 0, end; start < record.size(); start = end + 1) {
        end = record.find('\0', start);
        if (end == std::string::npos) end = record.size();
        received.push_back(record.substr(start, end - start));
    }
    // The client must get the arguments unchanged and in order. Had a shell expanded either
    // substitution, a canary file would exist too.
    EXPECT_EQ(received, args);
    EXPECT_FALSE(canaryExists());
}

}  // namespace
}  // namespace plugintest
