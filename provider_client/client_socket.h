// ClientSocket: the library's only link to the agent.  A blocking TCP client
// on 127.0.0.1 that writes one whole message per call and reads one message
// per call, a message being every byte up to the first ">" followed by a line
// feed.  Bytes after a message are kept for the next read.
#ifndef ZUN_PROVIDER_CLIENT_CLIENT_SOCKET_H
#define ZUN_PROVIDER_CLIENT_CLIENT_SOCKET_H

#include <netinet/in.h>
#include <pthread.h>

#include "util/zstring.h"

class ClientSocket {
public:
    // ipaddr is not copied: it must outlive the object.
    ClientSocket(int port, const char *ipaddr);
    ~ClientSocket();

    // Connects, with up to four attempts and growing sleeps between them.
    bool open();
    void closeSocket();
    // Sends the whole buffer; writers on several threads never interleave.
    bool write(const ZUN::String &message);
    // Replaces message with the next message, without its final line feed.
    bool receive(ZUN::String &message);
    // True when the last receive failed because the message, or the bytes
    // after it, could not be held in memory: the stream cannot be read on.
    bool outOfMemory() const { return lostToMemory; }

private:
    ClientSocket(const ClientSocket &) = delete;
    ClientSocket &operator=(const ClientSocket &) = delete;
    bool keepLeftover(const char *bytes, int n);

    struct sockaddr_in address;
    int port;
    const char *ipaddr;
    int sock;
    ZUN::String *leftover;
    bool lostToMemory = false;
    pthread_mutex_t writeLock;
};

#endif
