// Runs the real diagsweep plug-in inside the command-line host, against a
// stand-in installation in a temporary directory: bin/diagsweep records its
// $0 and arguments, a stand-in java first on PATH records its arguments and
// environment, and the base directory holds the five jars.
#ifndef ZUN_TESTS_PLUGIN_HOST_FIXTURE_H
#define ZUN_TESTS_PLUGIN_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace plugintest {

// One recorded child run: its arguments (for the script, $0 first).
using ChildRun = std::vector<std::string>;

struct HostResult {
    int exitCode = -1;  // -1 when the host did not exit normally
    std::string out;
    std::string err;
};

extern const char kJavaClass[];  // the remote client's class name
extern const char *const kJarNames[5];

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Runs "cli_host -l <plug-in> [hostOptions] diagsweep args...", with
    // input on standard input and env_ as the whole environment.
    HostResult run(const std::vector<std::string> &args, const std::string &input = "",
                   const std::vector<std::string> &hostOptions = {});

    // The host's command line and environment, as run() uses them.
    std::vector<std::string> hostCommand(const std::vector<std::string> &args,
                                         const std::vector<std::string> &hostOptions = {}) const;
    std::vector<std::string> hostEnvironment() const;
    // Forgets what the last run left: records, trace, call log, canary.
    void clearRecords() const;

    std::vector<ChildRun> scriptRuns() const;  // bin/diagsweep, of the last run
    std::vector<ChildRun> javaRuns() const;    // stand-in java, of the last run
    // The stand-in java's environment at its (last) start.
    std::map<std::string, std::string> javaEnvironment() const;
    std::string trace() const;     // trace output of the last run
    std::string callLog() const;   // the host's record of displayMsg calls and the return
    bool canaryExists() const;     // something made "canary" in the working directory

    // Makes dir/bin/diagsweep (the recording script); returns dir.
    std::string makeInstallation(const std::string &dir) const;
    static void writeFile(const std::string &path, const std::string &content, int mode = 0644);
    static std::string readFile(const std::string &path);

    testsupport::TempDir temp_{"dsweep"};
    std::string root_;     // temp_'s folder
    std::string install_;  // root/inst
    std::string jars_;     // root/base/jars
    std::string javaHome_; // root/jdk, whose bin/java is the stand-in
    std::string basePath_; // PATH the host starts with
    std::map<std::string, std::string> env_;
};

// The trace lines' message texts, without the time, process and thread
// prefix and the function name: "diagsweep <text>" becomes "<text>".
std::vector<std::string> traceMessages(const std::string &trace, const std::string &function);

bool contains(const std::string &text, const std::string &part);

// Null-terminated pointers to texts, for execve.
std::vector<char *> pointersTo(std::vector<std::string> &texts);

}  // namespace plugintest

#endif
