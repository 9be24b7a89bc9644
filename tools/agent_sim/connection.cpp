/*
 * Carries a provider connection over loopback TCP, from listening through accepting to reading
 * messages and sending bytes. listenOn must succeed before either accept call; acceptOne then
 * gives up the listener, while acceptAnother keeps it and hands the new descriptor to its caller.
 * Received bytes go through reader_, which assembles messages across reads. Reads and sends don't
 * block, so waiting for readiness is left to the caller.
 */
#include "tools/agent_sim/connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace agentsim {

Connection::~Connection() {
    close();
    if (listenFd_ >= 0) ::close(listenFd_);
}

bool Connection::listenOn(int port, std::string &error) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error = std::string("socket: ") + strerror(errno);
        return false;
    }
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(listenFd_, 4) != 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + strerror(errno);
        return false;
    }
    // With port 0 the kernel picks the port, so the bound address is read back to let port()
    // report the real number.
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    return true;
}

namespace {

// Small writes (a "chunks" line, a tap's one-byte pieces) leave one by one.
void noDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

int Connection::acceptAnother(std::string &error) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        error = std::string("accept: ") + strerror(errno);
        return -1;
    }
    noDelay(fd);
    return fd;
}

bool Connection::acceptOne(std::string &error) {
    fd_ = acceptAnother(error);
    if (fd_ < 0) return false;
    ::close(listenFd_);
    // Keeps the destructor from closing this number again, when it may already belong to another
    // descriptor.
    listenFd_ = -1;
    return true;
}

int connectLoopback(int port, std::string &error) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        error = "cannot connect to 127.0.0.1:" + std::to_string(port) + ": " + strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    noDelay(fd);
    return fd;
}

bool Connection::readAvailable(std::vector<ReceivedMessage> &messages, ReceivedMessage &partial) {
    char buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    // Zero is the peer's orderly end, and other errors count as the end too. A clean end also
    // returns false, so connected() is what tells it from more to come.
    if (n <= 0) {
        close();
        return reader_.end(partial);
    }
    reader_.feed(buf, static_cast<size_t>(n), messages);
    return false;
}

long sendSome(int fd, const char *data, size_t size) {
    while (true) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE, which by default
        // ends the process. The count may be short of size, leaving the rest to the caller.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (errno != EINTR) return -1;
    }
}

long Connection::sendSome(const char *data, size_t size) { return fd_ < 0 ? -1 : agentsim::sendSome(fd_, data, size); }

void Connection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace agentsim
