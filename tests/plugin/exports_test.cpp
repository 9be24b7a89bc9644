// The plug-in shows the host exactly its six entries and leaves the host's
// functions to be resolved from the executable.
#include <stdio.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

std::set<std::string> dynamicSymbols(const char *which) {
    std::string command = std::string(NM_COMMAND) + " -D " + which + " --format=posix " + DIAGSWEEP_PATH;
    std::set<std::string> names;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string text(line);
        std::string name = text.substr(0, text.find(' '));
        size_t at = name.find('@');
        if (at != std::string::npos) name.resize(at);
        names.insert(name);
    }
    pclose(pipe);
    return names;
}

TEST(PluginExports, OnlyTheCommandRegistrationDisplayAndBuildEntries) {
    std::set<std::string> expected = {"diagsweep",          "cnt1entd",           "displayNoParamMsg",
                                      "displayOneParamMsg", "displayTwoParamMsg", "zun_build_info"};
    EXPECT_EQ(dynamicSymbols("--defined-only"), expected);
}

TEST(PluginExports, HostFunctionsComeFromTheHost) {
    std::set<std::string> undefined = dynamicSymbols("--undefined-only");
    for (const char *name : {"displayMsg", "fso_test", "getJavaHome", "getUserName", "getPassword",
                             "registerHostModule"})
        EXPECT_EQ(undefined.count(name), 1u) << name;
    // Nothing of the framework services leaks out or is expected from outside.
    for (const std::string &name : undefined) EXPECT_NE(name.rfind("TRACE_", 0), 0u) << name;
}

}  // namespace
