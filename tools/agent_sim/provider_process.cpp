/*
 * Starts a child in its own process group, learns of its end through a pipe and turns the wait
 * status into a ProviderEnd. start() sets up the pipe and SIGCHLD handler, then spawns; each
 * SIGCHLD puts a byte in the pipe, which tells the caller to run reap(). Both reap() and kill()
 * collect the child with wait4 and set exited_, so it is waited for once. The signal handlers
 * cannot reach the object, so they work on two file-level variables, which serve one object at a
 * time.
 */
#include "tools/agent_sim/provider_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace agentsim {

namespace {

int wakeWriteFd = -1;
volatile sig_atomic_t providerGroup = 0;

// Interrupted ourselves: take the provider and what it started along.
void onInterrupt(int sig) {
    if (providerGroup > 0) ::kill(-providerGroup, SIGKILL);
    // The signal is blocked while its handler runs, so the raised one arrives on return and ends
    // us by the default action, letting our parent see the real signal.
    signal(sig, SIG_DFL);
    raise(sig);
}

void onChild(int) {
    // The handler may run between a failed call and its errno check, so errno is put back. If the
    // non-blocking pipe is full the byte is lost without harm: the pipe is readable already.
    int saved = errno;
    char c = 0;
    if (wakeWriteFd >= 0) (void)!write(wakeWriteFd, &c, 1);
    errno = saved;
}

ProviderEnd endOf(int waitStatus, bool killedByUs) {
    ProviderEnd e;
    e.killedByUs = killedByUs;
    if (WIFEXITED(waitStatus)) {
        e.status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        e.signal = WTERMSIG(waitStatus);
        // The shell's convention: a child killed by signal 9 gets status 137.
        e.status = 128 + e.signal;
        e.coreDumped = WCOREDUMP(waitStatus);
    } else {
        e.status = 255;
    }
    return e;
}

double seconds(const rusage &ru) {
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Without a "=" find gives npos, and the whole text is the name.
std::string nameOf(const std::string &assignment) { return assignment.substr(0, assignment.find('=')); }

}  // namespace

ProviderProcess::~ProviderProcess() {
    if (pid_ > 0 && !exited_) kill();
    // The handler goes before the descriptors close, so that a late SIGCHLD cannot write to a
    // closed or reused descriptor.
    signal(SIGCHLD, SIG_DFL);
    wakeWriteFd = -1;
    for (int fd : wakePipe_)
        if (fd >= 0) close(fd);
}

bool ProviderProcess::start(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                            int outputFd, std::string &error) {
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + strerror(errno);
        return false;
    }
    wakeWriteFd = wakePipe_[1];
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onChild;
    // SA_NOCLDSTOP: a child that is merely stopped sends no wake-up.
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGCHLD, &sa, nullptr);

    // Our own variables come first, less those that env names; then env itself. With A=1 and A=2
    // in env, an inherited A and A=1 are dropped and the child sees A=2 alone.
    std::vector<std::string> envText;
    for (char **e = environ; *e != nullptr; ++e) {
        std::string name = nameOf(*e);
        bool replaced = false;
        for (const std::string &a : env) replaced = replaced || nameOf(a) == name;
        if (!replaced) envText.push_back(*e);
    }
    for (size_t i = 0; i < env.size(); ++i) {
        bool later = false;  // a later assignment of the same name wins
        for (size_t j = i + 1; j < env.size(); ++j) later = later || nameOf(env[j]) == nameOf(env[i]);
        if (!later) envText.push_back(env[i]);
    }
    // The pointers go into the strings' own storage, so they are taken once envText is complete; a
    // later push_back could move the strings. argv must hold at least the program.
    std::vector<char *> envp, args;
    for (std::string &s : envText) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    std::vector<std::string> argText = argv;
    for (std::string &s : argText) args.push_back(&s[0]);
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
        // The copies made by dup2 lack the close-on-exec flag, so 1 and 2 stay open in the
        // program.
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    }
    // A group of its own, so that a kill also ends the commands it runs,
    // which would otherwise hold our output streams open.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's pid, which is why -pid_ addresses it
    // elsewhere.
    posix_spawnattr_setpgroup(&attr, 0);
    int rc = posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number, so the reason comes from rc and not errno.
    if (rc != 0) {
        pid_ = -1;
        error = "cannot start " + argv[0] + ": " + strerror(rc);
        return false;
    }
    // Set before the handlers are installed, so that an interrupt finds the group to kill.
    providerGroup = pid_;
    signal(SIGINT, onInterrupt);
    signal(SIGTERM, onInterrupt);
    signal(SIGHUP, onInterrupt);
    return true;
}

bool ProviderProcess::reap() {
    if (exited_ || pid_ <= 0) return exited_;
    char buf[64];
    // Emptied before wait4: a child that ends after this loop leaves a new byte and wakes the poll
    // again. In the other order that byte could be swallowed and the exit missed.
    while (read(wakePipe_[0], buf, sizeof buf) > 0) {
    }
    int st = 0;
    rusage ru = {};
    pid_t r = wait4(pid_, &st, WNOHANG, &ru);
    if (r == pid_) {
        exited_ = true;
        end_ = endOf(st, false);
        cpuSeconds_ = seconds(ru);
    }
    return exited_;
}

void ProviderProcess::endGroup() {
    // The group's id stays the child's while any member lives.
    if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

void ProviderProcess::kill() {
    if (pid_ <= 0 || exited_) return;
    ::kill(-pid_, SIGKILL);
    int st = 0;
    rusage ru = {};
    // A signal may interrupt the wait; going on then would leave the child uncollected and st
    // meaningless.
    while (wait4(pid_, &st, 0, &ru) < 0 && errno == EINTR) {
    }
    exited_ = true;
    // A child that ended on its own just before the kill is not ours.
    end_ = endOf(st, WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
    cpuSeconds_ = seconds(ru);
}

}  // namespace agentsim
