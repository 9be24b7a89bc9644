// The agent's end of the provider connection: a listener on 127.0.0.1, the
// one accepted connection, and the framing of what arrives into messages.
#ifndef ZUN_AGENT_CONNECTION_H
#define ZUN_AGENT_CONNECTION_H

#include <string>
#include <vector>

namespace agentsim {

// The framing of a byte stream into messages: each ends with ">" followed
// by a line feed, found across reads too.  The one reader of the protocol's
// framing, for the simulated agent and the tap alike.
class Framer {
public:
    // Appends each message completed by these bytes, without its line feed.
    void add(const char *data, size_t size, std::vector<std::string> &messages);
    // Bytes after the last complete message, taken away.
    std::string takeRest();

private:
    std::string pending_;
};

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Listens on 127.0.0.1:port (0: any free port).  False with a reason.
    bool listenOn(int port, std::string &error);
    int port() const { return port_; }
    int listenFd() const { return listenFd_; }
    // Takes the waiting connection and stops listening.
    bool acceptOne(std::string &error);
    // Takes a waiting connection and keeps listening; -1 with a reason.
    int acceptAnother(std::string &error);

    int fd() const { return fd_; }
    bool connected() const { return fd_ >= 0; }

    // Reads what is there (call when fd is readable) and appends each
    // complete message, without its line feed, to messages.  At the end of
    // the stream, bytes without a terminator are left in partial.
    void readAvailable(std::vector<std::string> &messages, std::string &partial);
    // Sends all of data; false when the connection is gone.
    bool send(const std::string &data);
    void close();

private:
    int listenFd_ = -1;
    int fd_ = -1;
    int port_ = 0;
    Framer framer_;
};

// Sends all of data on fd; false when the peer is gone.
bool sendAll(int fd, const char *data, size_t size);
// A connection to 127.0.0.1:port; -1 with a reason.
int connectLoopback(int port, std::string &error);

}  // namespace agentsim

#endif
