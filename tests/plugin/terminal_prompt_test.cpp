// On a terminal the host prompts for the user name with echo and for the
// password without it; the answers still reach the client.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/plugin/host_fixture.h"

namespace plugintest {
namespace {

class TerminalPrompt : public HostFixture {
protected:
    // Reads from the terminal until text has appeared (or the peer is gone,
    // or five seconds pass); returns everything read so far.
    static bool readUntil(int master, const std::string &text, std::string *seen) {
        while (!contains(*seen, text)) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) return false;
            char buffer[256];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen->append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
};

TEST_F(TerminalPrompt, PasswordIsNotEchoed) {
    clearRecords();
    std::vector<std::string> argvText = hostCommand({"-s", "far"});
    std::vector<char *> argv = pointersTo(argvText);
    std::vector<std::string> envText = hostEnvironment();
    std::vector<char *> envp = pointersTo(envText);

    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(root_.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    std::string seen;
    bool asked = readUntil(master, "User name: ", &seen);
    if (asked) {
        EXPECT_EQ(write(master, "alice\n", 6), 6);
    }
    asked = asked && readUntil(master, "Password: ", &seen);
    if (asked) {
        EXPECT_EQ(write(master, "Hush99\n", 7), 7);
    }
    readUntil(master, "\x04never", &seen);  // everything up to the end
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);

    ASSERT_TRUE(asked) << seen;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    EXPECT_TRUE(contains(seen, "alice")) << seen;  // the user name is echoed
    EXPECT_FALSE(contains(seen, "Hush99")) << seen;
    ASSERT_EQ(javaRuns().size(), 1u);
    EXPECT_EQ(javaRuns()[0], (ChildRun{kJavaClass, "-s", "far", "-u", "alice", "-p", "Hush99"}));
}

}  // namespace
}  // namespace plugintest
