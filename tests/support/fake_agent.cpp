/*
 * Plays a TCP server on loopback with one background thread that polls a wake pipe, the listening
 * socket and the current connection. The test's threads share state with it under mu_: they set a
 * flag or a limit and write to the wake pipe so that poll returns, and the close and stop requests
 * then wait on cv_ until the thread has acted. Received bytes pile up in one string, through which
 * a cursor moves message by message. Sends run on the caller's thread under sendMu_, which is
 * taken before mu_ wherever both are held.
 */
#include "tests/support/fake_agent.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace testsupport {

namespace {

// A new close-on-exec TCP socket bound to 127.0.0.1:port (0: any free
// port), or -1.
int boundLoopbackSocket(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    // unlisten binds the same port again, which connections left over from the old listener could
    // otherwise prevent.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Each early return leaves port_ at -1 and no thread running; the destructor's checks allow for
// such a half-built object.
FakeAgent::FakeAgent(bool listenNow) {
    if (pipe2(wakePipe_, O_CLOEXEC) != 0) return;
    listenFd_ = boundLoopbackSocket(0);
    if (listenFd_ < 0) return;
    struct sockaddr_in addr;
    socklen_t len = sizeof addr;
    if (getsockname(listenFd_, reinterpret_cast<struct sockaddr *>(&addr), &len) != 0) return;
    port_ = ntohs(addr.sin_port);
    if (listenNow) startListening();
    thread_ = std::thread(&FakeAgent::run, this);
}

FakeAgent::~FakeAgent() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    // poll waits without a time limit, so the thread would not notice the flag by itself.
    wake();
    // Joined before the descriptors are closed, because the thread polls and reads them.
    if (thread_.joinable()) thread_.join();
    if (connFd_ >= 0) close(connFd_);
    if (listenFd_ >= 0) close(listenFd_);
    for (int fd : wakePipe_)
        if (fd >= 0) close(fd);
}

// run works out its room from the limit on each pass: with 10 bytes received and a limit of 12,
// the next recv asks for at most 2.
void FakeAgent::stopReadingAt(size_t totalBytes) {
    std::lock_guard<std::mutex> lock(mu_);
    readLimit_ = totalBytes;
    wake();
}

bool FakeAgent::startListening() {
    std::lock_guard<std::mutex> lock(mu_);
    if (listening_) return true;
    if (listenFd_ < 0 || listen(listenFd_, 8) != 0) return false;
    listening_ = true;
    wake();
    return true;
}

void FakeAgent::wake() {
    if (wakePipe_[1] < 0) return;
    char c = 'w';
    ssize_t n;
    do {
        n = ::write(wakePipe_[1], &c, 1);
    } while (n < 0 && errno == EINTR);
}

// Each pass serves the requests and builds the poll set under mu_, then polls and receives without
// it, so that callers can get at the state while the thread waits for the network.
void FakeAgent::run() {
    char buf[65536];
    for (;;) {
        struct pollfd fds[3];
        int nfds = 0;
        int listenIdx = -1, connIdx = -1;
        int conn;
        size_t room = sizeof buf;
        {
            std::unique_lock<std::mutex> lock(mu_);
            if (stopping_) return;
            if (closeRequested_) {
                // Only this thread closes the connection: it never polls or
                // reads a descriptor that is gone.
                lock.unlock();
                // mu_ was given up first because sendChunks takes sendMu_ and then mu_; the
                // opposite order here could deadlock with a sender. Waiting for sendMu_ also lets
                // a send in progress finish.
                std::lock_guard<std::mutex> sendLock(sendMu_);
                lock.lock();
                if (connFd_ >= 0) close(connFd_);
                connFd_ = -1;
                peerClosed_ = false;
                closeRequested_ = false;
                cv_.notify_all();
            }
            if (unlistenRequested_) unlisten();
            fds[nfds++] = {wakePipe_[0], POLLIN, 0};
            if (listening_) {
                listenIdx = nfds;
                fds[nfds++] = {listenFd_, POLLIN, 0};
            }
            conn = connFd_;
            if (received_.size() < readLimit_) room = std::min(room, readLimit_ - received_.size());
            else room = 0;
            // A connection at its end or at the read limit stays out of the set, since poll would
            // return for it at once, again and again, with nothing to be read.
            if (conn >= 0 && !peerClosed_ && room > 0) {
                connIdx = nfds;
                fds[nfds++] = {conn, POLLIN, 0};
            }
        }
        int rc = poll(fds, nfds, -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents & POLLIN) {
            // One read may take several wake bytes together. That loses nothing, as the next pass
            // looks at all the flags again.
            char drain[64];
            ssize_t ignored = read(wakePipe_[0], drain, sizeof drain);
            (void)ignored;
        }
        // Any event leads to recv, hang-ups and errors included; a result of 0, or an error other
        // than EINTR, marks the peer as closed.
        if (connIdx >= 0 && fds[connIdx].revents) {
            ssize_t n = recv(conn, buf, room, 0);
            if (n < 0 && errno == EINTR) continue;
            std::lock_guard<std::mutex> lock(mu_);
            if (connFd_ == conn) {
                if (n > 0) {
                    received_.append(buf, static_cast<size_t>(n));
                } else {
                    peerClosed_ = true;
                }
                cv_.notify_all();
            }
        }
        if (listenIdx >= 0 && (fds[listenIdx].revents & POLLIN)) {
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Limits how long a send call blocks on a peer that does not read to 5 seconds;
                // sendAll then returns false.
                struct timeval tv = {5, 0};
                setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
                std::lock_guard<std::mutex> sendLock(sendMu_);
                std::lock_guard<std::mutex> lock(mu_);
                if (connFd_ >= 0) close(connFd_);
                connFd_ = fd;
                peerClosed_ = false;
                // Also passes over an unfinished message of the old connection, which would
                // otherwise run together with the first message of the new one.
                cursor_ = received_.size();
                ++connections_;
                cv_.notify_all();
            }
        }
    }
}

bool FakeAgent::waitForConnection(int timeoutMs, int count) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return connections_ >= count; });
}

int FakeAgent::connectionCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return connections_;
}

std::string FakeAgent::received() const {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
}

// The search restarts at the cursor on each notification. With "<a>\n<b>" received, the first call
// returns "<a>\n" and the second waits for the line feed after "<b>".
bool FakeAgent::nextMessage(std::string *message, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mu_);
    size_t end = std::string::npos;
    bool got = cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        end = received_.find(">\n", cursor_);
        return end != std::string::npos;
    });
    if (!got) return false;
    *message = received_.substr(cursor_, end + 2 - cursor_);
    cursor_ = end + 2;
    return true;
}

std::string FakeAgent::nextMessage(int timeoutMs) {
    std::string message;
    if (!nextMessage(&message, timeoutMs)) return std::string();
    return message;
}

bool FakeAgent::waitForBytes(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return received_.size() >= count; });
}

bool FakeAgent::waitForPeerClose(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mu_);
    // After closeConnection connFd_ is -1, so a connection closed from this side does not satisfy
    // the wait.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return connFd_ >= 0 && peerClosed_; });
}

bool FakeAgent::sendAll(int fd, const char *data, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE, which would end
        // the test program.
        ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

bool FakeAgent::send(const std::string &bytes) { return sendChunks(bytes, {}, 0); }

// sendMu_ is held through all pieces and pauses, so the pieces of two callers never mix. Ten bytes
// with sizes {3, 4} go out as 3, 4 and 3; a size beyond the remaining bytes is cut to fit.
bool FakeAgent::sendChunks(const std::string &bytes, const std::vector<size_t> &sizes,
                           int pauseMs) {
    std::lock_guard<std::mutex> sendLock(sendMu_);
    int fd;
    {
        std::lock_guard<std::mutex> lock(mu_);
        fd = connFd_;
    }
    if (fd < 0) return false;
    size_t pos = 0;
    for (size_t i = 0; i <= sizes.size() && pos < bytes.size(); ++i) {
        size_t n = i < sizes.size() ? sizes[i] : bytes.size() - pos;
        if (n > bytes.size() - pos) n = bytes.size() - pos;
        if (pos > 0 && pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        if (!sendAll(fd, bytes.data() + pos, n)) return false;
        pos += n;
    }
    return true;
}

bool FakeAgent::sendInPiecesOf(const std::string &bytes, size_t size, int pauseMs) {
    // A size of 0 would divide by zero below.
    if (size == 0) size = 1;
    // The extra entry takes the remainder: 10 bytes in pieces of 4 give three entries, sent as 4,
    // 4 and 2.
    std::vector<size_t> sizes(bytes.size() / size + 1, size);
    return sendChunks(bytes, sizes, pauseMs);
}

void FakeAgent::closeConnection() {
    std::unique_lock<std::mutex> lock(mu_);
    if (connFd_ < 0) return;
    closeRequested_ = true;
    wake();
    // The wait releases mu_, which the thread needs in order to close the connection and clear the
    // flag.
    cv_.wait(lock, [&] { return !closeRequested_ || stopping_; });
}

void FakeAgent::stopListening() {
    std::unique_lock<std::mutex> lock(mu_);
    if (!listening_) return;
    unlistenRequested_ = true;
    wake();
    cv_.wait(lock, [&] { return !unlistenRequested_ || stopping_; });
}

// On the background thread, with mu_ held.  A listening socket cannot go
// back to refusing: replace it with a bound, unlistening one on the same
// port.
void FakeAgent::unlisten() {
    listening_ = false;
    unlistenRequested_ = false;
    // The old socket goes first, as a port that still has a listener cannot be bound again.
    close(listenFd_);
    listenFd_ = boundLoopbackSocket(port_);
    cv_.notify_all();
}

}  // namespace testsupport
