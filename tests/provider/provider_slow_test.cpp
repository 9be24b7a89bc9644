// gm_neb_client against an agent that is not there: the client library
// retries the connection with growing pauses (about 30 seconds in all), so
// this program is labelled slow.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ProviderExit, AnUnreachableAgentGivesStatus254) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr));
    socklen_t len = sizeof addr;
    ASSERT_EQ(0, getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len));
    close(s);  // nothing listens there now
    std::string port = std::to_string(ntohs(addr.sin_port));
    std::string command = "CP_PORT=" + port + " '" GM_NEB_CLIENT_PATH "' 2>/dev/null";
    int st = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(254, WEXITSTATUS(st));
}

}  // namespace
