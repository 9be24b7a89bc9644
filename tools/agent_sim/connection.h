// The agent's end of the provider connection: a listener on 127.0.0.1, the
// one accepted connection, and what arrives read into messages as it comes
// (MessageReader).
#ifndef ZUN_AGENT_CONNECTION_H
#define ZUN_AGENT_CONNECTION_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/agent_sim/message_reader.h"
#include "tools/agent_sim/no_copy.h"

namespace agentsim {

class Connection : NoCopy {
public:
    ~Connection();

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

    // How messages are read: their size limit, and whether texts are kept.
    void readMessages(uint64_t limit, bool keepText) { reader_ = MessageReader(limit, keepText); }
    // Reads what is there (call when fd is readable) and appends each
    // message it ends to messages.  True at the end of the stream when a
    // message was begun and not ended: partial holds what there was of it.
    bool readAvailable(std::vector<ReceivedMessage> &messages, ReceivedMessage &partial);
    // Sends what the socket takes now: the bytes taken (0 when it takes
    // none), -1 when the connection is gone.
    long sendSome(const char *data, size_t size);
    void close();

private:
    int listenFd_ = -1;
    int fd_ = -1;
    int port_ = 0;
    MessageReader reader_;
};

// Sends what fd takes now, without waiting: the bytes taken (0 when it
// takes none), -1 when the peer is gone.
long sendSome(int fd, const char *data, size_t size);
// A connection to 127.0.0.1:port; -1 with a reason.
int connectLoopback(int port, std::string &error);

}  // namespace agentsim

#endif
