/*
 * Lays out a throwaway installation, jar directory and JDK made of small shell scripts, runs the
 * command-line host against them in a child process, and reads back the files that run leaves.
 * SetUp() fills env_, which a test may change before it calls run(). run() deletes the old
 * records, forks, waits, and returns the exit code and output. The readers, such as scriptRuns()
 * and trace(), open their files afresh at each call, so they tell of the latest run. Argument and
 * environment records are NUL-separated, which keeps spaces and newlines inside a value intact.
 */
#include "tests/plugin/host_fixture.h"

#include "tests/support/trace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace plugintest {

const char kJavaClass[] = "com.zarn.merova.neb.diagsweep.DiagSweep";
// The order matters: tests build the expected CLASSPATH from it, and treat the first four as
// fillers and the last as the client's jar.
const char *const kJarNames[5] = {"plume.jar", "farhand.jar", "tunnelry.jar", "netporter.jar",
                                  "RemoteDiagSweepCLI.jar"};

namespace {

// Splits at NUL bytes; a field "run" opens a new entry and later fields go into it.
// "run\0-a\0-b\0run\0-c\0" gives {"-a", "-b"} and {"-c"}. An empty record gives no runs, and two
// NULs in a row give an empty argument, which is kept.
std::vector<ChildRun> parseRuns(const std::string &record) {
    std::vector<ChildRun> runs;
    size_t start = 0;
    while (start < record.size()) {
        size_t end = record.find('\0', start);
        if (end == std::string::npos) end = record.size();
        std::string field = record.substr(start, end - start);
        if (field == "run") runs.emplace_back();
        else if (!runs.empty()) runs.back().push_back(field);
        start = end + 1;
    }
    return runs;
}

// Sanitizer settings of the test run reach the host as well.
const char *const kPassedThrough[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"};

}  // namespace

void HostFixture::writeFile(const std::string &path, const std::string &content, int mode) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing first flushes the buffer, so a failed write shows in the stream state checked next.
    out.close();
    ASSERT_TRUE(out) << path;
    // A stream creates files without execute permission, which the scripts need.
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

// A file that does not exist reads as "", so a script that was not started simply shows no runs.
std::string HostFixture::readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string HostFixture::makeInstallation(const std::string &dir) const {
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/bin").c_str(), 0755);
    // root_ is written into the script as text, so installations made under the same root share
    // one script.rec; $0 tells them apart. The append keeps several starts within one run
    // countable.
    writeFile(dir + "/bin/diagsweep",
              "#!/bin/sh\n"
              "{ printf 'run\\0'; printf '%s\\0' \"$0\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } >> " +
                  root_ + "/script.rec\n"
                          "exit ${DS_SCRIPT_STATUS:-0}\n",
              0755);
    return dir;
}

void HostFixture::SetUp() {
    // With an empty root the paths below would begin at the file system's own root, as in "/inst".
    ASSERT_FALSE(temp_.root().empty());
    root_ = temp_.root();
    install_ = makeInstallation(root_ + "/inst");
    mkdir((root_ + "/base").c_str(), 0755);
    jars_ = root_ + "/base/jars";
    mkdir(jars_.c_str(), 0755);
    for (const char *jar : kJarNames) writeFile(jars_ + "/" + jar, "");
    javaHome_ = root_ + "/jdk";
    mkdir(javaHome_.c_str(), 0755);
    mkdir((javaHome_ + "/bin").c_str(), 0755);
    mkdir((javaHome_ + "/jre").c_str(), 0755);
    mkdir((javaHome_ + "/jre/bin").c_str(), 0755);
    // Arguments are appended, but the environment file is overwritten, so it holds the last start
    // alone. Unlike the installation script, this one leaves out $0.
    writeFile(javaHome_ + "/bin/java",
              "#!/bin/sh\n"
              "{ printf 'run\\0'; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } >> " + root_ +
                  "/java.rec\n"
                  "env -0 > " + root_ + "/java.env\n"
                  "exit ${DS_SCRIPT_STATUS:-0}\n",
              0755);
    basePath_ = javaHome_ + "/bin:/usr/bin:/bin";
    env_ = {{"PATH", basePath_},
            {"VANTOHOME", install_},
            {"PRYX_BASE", root_ + "/base"},
            {"AGENT_TRACE", "all"},
            {"AGENT_TRACE_FILE", root_ + "/trace.log"},
            {"CLI_HOST_CALL_LOG", root_ + "/calls.log"}};
    for (const char *name : kPassedThrough)
        if (const char *value = getenv(name)) env_[name] = value;
}

// The pointers reach into the strings themselves, so texts must outlive them and stay unchanged.
// Two texts give three pointers, the last one null.
std::vector<char *> pointersTo(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &t : texts) pointers.push_back(&t[0]);
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> HostFixture::hostCommand(const std::vector<std::string> &args,
                                                  const std::vector<std::string> &hostOptions) const {
    std::vector<std::string> command = {CLI_HOST_PATH, "-l", DIAGSWEEP_PATH};
    command.insert(command.end(), hostOptions.begin(), hostOptions.end());
    command.push_back("diagsweep");
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

std::vector<std::string> HostFixture::hostEnvironment() const {
    std::vector<std::string> env;
    for (const auto &kv : env_) env.push_back(kv.first + "=" + kv.second);
    return env;
}

// The child scripts append to their records, so without this a second run() in one test would
// count the first one's starts too.
void HostFixture::clearRecords() const {
    for (const char *name : {"script.rec", "java.rec", "java.env", "trace.log", "calls.log", "canary"})
        unlink((root_ + "/" + name).c_str());
}

HostResult HostFixture::run(const std::vector<std::string> &args, const std::string &input,
                            const std::vector<std::string> &hostOptions) {
    clearRecords();
    writeFile(root_ + "/in.txt", input);
    std::vector<std::string> argvText = hostCommand(args, hostOptions);
    std::vector<char *> argv = pointersTo(argvText);
    std::vector<std::string> envText = hostEnvironment();
    std::vector<char *> envp = pointersTo(envText);

    pid_t pid = fork();
    if (pid == 0) {
        int in = open((root_ + "/in.txt").c_str(), O_RDONLY);
        int out = open((root_ + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((root_ + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Relative paths, such as an installation named "v=1", resolve from root_. _exit skips the
        // exit handlers and buffered output copied from the test process.
        if (in < 0 || out < 0 || err < 0 || chdir(root_.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    HostResult result;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
    // A host ended by a signal keeps exitCode at -1, though its output is still read.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = readFile(root_ + "/out.txt");
    result.err = readFile(root_ + "/err.txt");
    return result;
}

std::vector<ChildRun> HostFixture::scriptRuns() const { return parseRuns(readFile(root_ + "/script.rec")); }

std::vector<ChildRun> HostFixture::javaRuns() const { return parseRuns(readFile(root_ + "/java.rec")); }

std::map<std::string, std::string> HostFixture::javaEnvironment() const {
    std::map<std::string, std::string> env;
    std::string all = readFile(root_ + "/java.env");
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        std::string entry = all.substr(start, end - start);
        size_t eq = entry.find('=');
        // The split is at the first "=", so "A=b=c" becomes A with the value "b=c".
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
        start = end + 1;
    }
    return env;
}

std::string HostFixture::trace() const { return testsupport::joinTraceLines(readFile(root_ + "/trace.log")); }

std::string HostFixture::callLog() const { return readFile(root_ + "/calls.log"); }

bool HostFixture::canaryExists() const { return access((root_ + "/canary").c_str(), F_OK) == 0; }

// The first pass notes where records start, including those of other functions, because a message
// ends where the next record begins, whoever wrote it. The second pass cuts out the wanted texts.
std::vector<std::string> traceMessages(const std::string &trace, const std::string &function) {
    // A record starts with "<time> <pid> <tid> <function> " at the start of
    // a line; a message may run over several lines.
    std::vector<std::string> messages;
    std::string marker = " " + function + " ";
    size_t pos = 0;
    std::vector<std::pair<size_t, size_t>> starts;  // record start, text start
    while (pos < trace.size()) {
        size_t eol = trace.find('\n', pos);
        if (eol == std::string::npos) eol = trace.size();
        std::string line = trace.substr(pos, eol - pos);
        // Record lines begin with the ISO time stamp "YYYY-".
        if (line.size() > 5 && isdigit(static_cast<unsigned char>(line[0])) && line[4] == '-') {
            size_t f = line.find(marker);
            // With a line at 100, the marker found 30 bytes in and " diagsweep " being 11 long,
            // the text starts at 141. npos marks a record without the marker.
            starts.push_back({pos, f == std::string::npos ? std::string::npos : pos + f + marker.size()});
        }
        pos = eol + 1;
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        if (starts[i].second == std::string::npos) continue;
        size_t end = i + 1 < starts.size() ? starts[i + 1].first : trace.size();
        std::string text = trace.substr(starts[i].second, end - starts[i].second);
        // One newline is dropped, so a message that ends with its own newline keeps that one.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        messages.push_back(text);
    }
    return messages;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace plugintest
