// FakeAgent: plays the monitoring agent's end of the provider connection in
// tests.  It listens on an ephemeral port of 127.0.0.1; a background thread
// accepts every connection and records every byte received, so the library
// may connect and write from the test's own thread without the test being
// inside a blocking call.  The test then waits (with a time limit) for
// complete messages or byte counts, sends any bytes in any chunking, and
// closes the connection whenever it likes.  All members are thread-safe.
//
// A newer connection replaces the current one (the library reconnects after
// a close).  received() keeps the bytes of all connections in order; the
// message cursor moves to the start of each new connection, so messages the
// test did not read from an older connection are skipped.
#ifndef ZUN_TESTS_SUPPORT_FAKE_AGENT_H
#define ZUN_TESTS_SUPPORT_FAKE_AGENT_H

#include <stddef.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FakeAgent {
public:
    // listenNow false: the port is bound but refuses connections until
    // startListening() (for connect-retry tests).
    explicit FakeAgent(bool listenNow = true);
    ~FakeAgent();
    FakeAgent(const FakeAgent &) = delete;
    FakeAgent &operator=(const FakeAgent &) = delete;

    int port() const { return port_; }
    bool startListening();

    // True once the library has connected (at least `count` connections in
    // all); false when the time ran out.
    bool waitForConnection(int timeoutMs = 5000, int count = 1);
    int connectionCount() const;

    // Every byte received so far, all connections in order.
    std::string received() const;
    // The next complete message after the cursor: bytes up to and including
    // ">" + line feed.  False (and *message untouched) on time-out.
    bool nextMessage(std::string *message, int timeoutMs = 5000);
    // Convenience form: the message, or "" on time-out.
    std::string nextMessage(int timeoutMs = 5000);
    // Waits until at least count bytes have been received in all.
    bool waitForBytes(size_t count, int timeoutMs = 5000);
    // Waits until the current connection's peer has closed its end.
    bool waitForPeerClose(int timeoutMs = 5000);

    // Sends on the current connection.  False when there is none or the
    // send failed.
    bool send(const std::string &bytes);
    // Sends bytes cut into pieces of the given sizes (what is left after the
    // last size goes as one more piece), pausing between pieces.
    bool sendChunks(const std::string &bytes, const std::vector<size_t> &sizes,
                    int pauseMs = 0);
    // Sends bytes in pieces of `size` bytes each, pausing between pieces.
    bool sendInPiecesOf(const std::string &bytes, size_t size, int pauseMs = 0);

    // Reads no further once totalBytes have been received in all: the rest
    // stays in the socket, unread (for an agent that stops reading inside a
    // message).
    void stopReadingAt(size_t totalBytes);
    // Closes the current connection (the library sees end of stream).
    void closeConnection();
    // Stops accepting: later connects are refused.
    void stopListening();

private:
    void run();
    void wake();
    void unlisten();
    bool sendAll(int fd, const char *data, size_t n);

    int port_ = -1;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;

    // Held by a sender and by whoever closes a connection, so that no send
    // ever uses a descriptor that was closed (and perhaps reused).
    std::mutex sendMu_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    bool listening_ = false;
    int connFd_ = -1;
    int connections_ = 0;
    bool peerClosed_ = false;
    bool closeRequested_ = false;
    bool unlistenRequested_ = false;
    std::string received_;
    size_t cursor_ = 0;
    size_t readLimit_ = static_cast<size_t>(-1);
};

}  // namespace testsupport

#endif
