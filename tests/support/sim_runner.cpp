/*
 * Runs a child program with its standard streams redirected to files in a temporary folder and
 * gathers the outcome in a SimResult. With files instead of pipes, the child can write a lot
 * without the parent draining it during the wait. The files are read back before the folder goes
 * at the end of runSim, so the result's methods work on text held in memory.
 */
#include "tests/support/sim_runner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace simtest {

std::vector<std::string> SimResult::lines() const {
    std::vector<std::string> v;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) v.push_back(l);
    return v;
}

std::vector<std::string> SimResult::linesWith(const std::string &part) const {
    std::vector<std::string> found;
    for (const std::string &l : lines())
        if (l.find(part) != std::string::npos) found.push_back(l);
    return found;
}

std::string SimResult::describe() const { return "status " + std::to_string(status) + "\n" + out + err; }

std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

SimResult runSim(const std::vector<std::string> &options, const std::string &script,
                 const std::vector<std::string> &provider, bool viaStdin) {
    testsupport::TempDir dir("agent_sim_run");
    std::string scriptPath = dir.path("script"), outPath = dir.path("out"), errPath = dir.path("err");
    writeFile(scriptPath, script);
    std::vector<std::string> args = {AGENT_SIM_PATH};
    args.insert(args.end(), options.begin(), options.end());
    if (!viaStdin) {
        args.push_back("--script");
        args.push_back(scriptPath);
    }
    args.push_back("--");
    args.insert(args.end(), provider.begin(), provider.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of args, which must not change from here to execv.
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    SimResult r;
    pid_t pid = fork();
    if (pid == 0) {
        // /dev/null gives the child end of file at once instead of the test's own input.
        int in = open(viaStdin ? scriptPath.c_str() : "/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        // Reached only when execv failed; 127 is also what a shell reports for a command it cannot
        // find.
        _exit(127);
    }
    int st = 0;
    rusage usage = {};
    // wait4 gives the resource usage of this one child along with its status.
    wait4(pid, &st, 0, &usage);
    r.peakKiB = usage.ru_maxrss;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

}  // namespace simtest
