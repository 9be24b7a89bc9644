// The example provider, whose code provider authors copy, when the library
// refuses one of its rows: the answer is an error, never the rows that were
// kept passed off as the whole answer.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/fake_agent.h"

extern char **environ;

namespace {

TEST(ExampleProvider, ARefusedRowIsAnsweredWithAnError) {
    testsupport::FakeAgent agent;
    std::vector<std::string> env = {"CP_PORT=" + std::to_string(agent.port())};
    for (char **e = environ; *e; ++e)
        if (std::string(*e).rfind("CP_PORT=", 0) != 0) env.push_back(*e);
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(EXAMPLE_REFUSING_PATH), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(0, posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()));

    ASSERT_TRUE(agent.waitForConnection());
    EXPECT_NE("", agent.nextMessage());  // the registration
    EXPECT_NE(std::string::npos, agent.nextMessage().find("example_provider"));  // its event
    ASSERT_TRUE(agent.send("<dataRequest id=\"d1\"><attrGroup name=\"Volumes\"/></dataRequest>\n"));
    EXPECT_EQ("<dataResponse id=\"d1\"><attrGroup name=\"Volumes\"><error rc=\"3\"/></attrGroup>"
              "</dataResponse>\n",
              agent.nextMessage());
    ASSERT_TRUE(agent.send("<shutdown/>\n"));

    int status = -1;
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the example did not end at the shutdown";
    }
    EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
