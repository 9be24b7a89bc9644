// The provider as a child process: started with the agent's port and the
// extra environment, its standard input from /dev/null and its standard
// output and error into a descriptor we choose (or left as ours).
// Its exit is noticed through a pipe that SIGCHLD writes to, which the
// session polls with the connection.  It runs in a process group of its
// own, which is killed on a time-out or when we are interrupted.
#ifndef ZUN_AGENT_PROVIDER_PROCESS_H
#define ZUN_AGENT_PROVIDER_PROCESS_H

#include <string>
#include <sys/types.h>
#include <vector>

#include "tools/agent_sim/no_copy.h"
#include "tools/agent_sim/provider_end.h"

namespace agentsim {

class ProviderProcess : NoCopy {
public:
    ~ProviderProcess();

    // argv: program (searched on PATH) and arguments; env: NAME=VALUE texts
    // that replace or add to our own environment; outputFd: its standard
    // output and error (-1: ours).  False with a reason.
    bool start(const std::vector<std::string> &argv, const std::vector<std::string> &env, int outputFd,
               std::string &error);

    // Readable when the child may have changed state; call reap() then.
    int wakeFd() const { return wakePipe_[0]; }
    // True once the child has exited (reaps it if it just did).
    bool reap();
    bool exited() const { return exited_; }
    // Exit code, or 128 + signal number.
    int status() const { return end_.status; }
    const ProviderEnd &end() const { return end_; }
    // Processor time the child used (user and system), once it has exited.
    double cpuSeconds() const { return cpuSeconds_; }
    // Kills the child's process group and waits for the child.
    void kill();
    // Kills what is left of the child's process group once the child has
    // ended: processes it started.
    void endGroup();

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    ProviderEnd end_;
    double cpuSeconds_ = 0;
    int wakePipe_[2] = {-1, -1};
};

}  // namespace agentsim

#endif
