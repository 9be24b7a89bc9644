#include "provider_client/client_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "provider_client/cp_internal.h"
#include "util/framework.h"
#include "util/trace.h"

namespace {

const int kConnectRetries = 3;   // after the first attempt
const int kFirstDelaySeconds = 2;
const int kChunkSize = 4096;     // one byte of it is kept for the terminating zero

// Position of the first ">" + line feed in data[0..n), or -1.
int findTerminator(const char *data, int n) {
    const void *hit = memmem(data, static_cast<size_t>(n), ">\n", 2);
    return hit ? static_cast<int>(static_cast<const char *>(hit) - data) : -1;
}

// Appends bytes to the message.  NULs before a message's first character
// are dropped: an agent that writes each message as a C string sends one
// after every terminator, and the next message must still begin with its
// own first character.
void appendToMessage(ZUN::String &message, const char *bytes, int n) {
    if (message.size() == 0)
        while (n > 0 && *bytes == '\0') {
            ++bytes;
            --n;
        }
    if (n > 0) message.append(bytes, n);
}

}  // namespace

ClientSocket::ClientSocket(int port, const char *ipaddr)
    : port(port), ipaddr(ipaddr), sock(-1), leftover(nullptr) {
    TRACE_FUNCTION("ClientSocket::ClientSocket");
    memset(&address, 0, sizeof address);
    pthread_mutex_init(&writeLock, nullptr);
    TRACE_DETAIL_MSG("ClientSocket initialized socket for ipaddr %s port %d",
                     ztrace::traceText(ipaddr), port);
}

ClientSocket::~ClientSocket() {
    if (sock != -1) close(sock);
    cplib::destroy(leftover);
    pthread_mutex_destroy(&writeLock);
}

bool ClientSocket::open() {
    TRACE_FUNCTION("ClientSocket::open");
    memset(&address, 0, sizeof address);
    address.sin_addr.s_addr = inet_addr(ipaddr);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));

    int attemptsLeft = kConnectRetries;
    int delay = kFirstDelaySeconds;
    for (;;) {
        // Close-on-exec: the provider's child processes must not keep the
        // agent's connection open.
        sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (sock < 0) {
            int err = errno;
            sock = -1;
            TRACE_MSG("Unable to open TCP socket, errno=%d\n", err);
            TRACE_RETURN(false);
        }
        TRACE_DETAIL_MSG("Opened socket %d", sock);

        int one = 1;
        if (setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
            TRACE_ERROR_MSG("Error setting NODELAY option");

        if (connect(sock, reinterpret_cast<struct sockaddr *>(&address), sizeof address) == 0) {
            TRACE_DETAIL_MSG("Connect successful for socket %d addr %s port %d", sock,
                             inet_ntoa(address.sin_addr), ntohs(address.sin_port));
            TRACE_RETURN(true);
        }
        int err = errno;
        TRACE_MSG("Unable to connect to TCP socket for port %d, errno=%d - retrying....\n", port,
                  err);
        BASE_Sleep(delay);
        delay *= 2;
        close(sock);
        sock = -1;
        if (--attemptsLeft < 0) {
            TRACE_MSG("Unable to connect to TCP socket, errno=%d - retry count exceeded.\n", err);
            TRACE_RETURN(false);
        }
    }
}

void ClientSocket::closeSocket() {
    close(sock);
    sock = -1;
}

bool ClientSocket::write(const ZUN::String &message) {
    TRACE_FUNCTION("ClientSocket::write");
    const char *data = message.c_str();
    size_t length = static_cast<size_t>(message.size());
    size_t sent = 0;
    bool ok = true;
    // One writer at a time, so that messages from several threads never
    // interleave; the loop covers short sends.  MSG_NOSIGNAL: an agent that
    // has gone away is a failed write, not a SIGPIPE.
    pthread_mutex_lock(&writeLock);
    while (sent < length) {
        ssize_t n = send(sock, data + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            TRACE_MSG("socket write error:%d\n", n < 0 ? errno : 0);
            ok = false;
            break;
        }
        sent += static_cast<size_t>(n);
    }
    if (ok) TRACE_DUMP_DETAIL(data, static_cast<int>(length), "send on socket %d \n", sock);
    pthread_mutex_unlock(&writeLock);
    TRACE_RETURN(ok);
}

// Bytes that follow a complete message wait for the next receive.  Losing
// them would break the framing of everything after, so a copy that cannot be
// had fails the receive.
bool ClientSocket::keepLeftover(const char *bytes, int n) {
    // Every byte, NULs included: the text constructor would stop at one.
    leftover = cplib::create<ZUN::String>(n + 1);  // room for the terminator
    if (leftover != nullptr) leftover->append(bytes, n);
    if (leftover != nullptr && !leftover->failed()) return true;
    cplib::destroy(leftover);
    leftover = nullptr;
    return false;
}

bool ClientSocket::receive(ZUN::String &message) {
    TRACE_FUNCTION("ClientSocket::receive");
    message.setLength(0);
    bool result = true;
    bool done = false;
    bool memoryOk = true;
    long received = 0;

    if (leftover != nullptr) {
        TRACE_DETAIL_MSG("Have left over data from previous read, processing that");
        int end = findTerminator(leftover->c_str(), leftover->size());
        if (end >= 0) {
            TRACE_DETAIL_MSG(
                "Left over data contains a complete message, not reading any further this time");
            appendToMessage(message, leftover->c_str(), end + 1);
            ZUN::String *old = leftover;
            leftover = nullptr;
            int rest = old->size() - (end + 2);
            if (rest > 0 && !keepLeftover(old->c_str() + end + 2, rest)) memoryOk = false;
            cplib::destroy(old);
            done = true;
        } else {
            TRACE_DETAIL_MSG(
                "Have left over data, but it is not complete.  Will read rest of message");
            appendToMessage(message, leftover->c_str(), leftover->size());
            cplib::destroy(leftover);
            leftover = nullptr;
        }
    }

    char chunk[kChunkSize];
    while (!done) {
        ssize_t n;
        do {
            errno = 0;
            n = recv(sock, chunk, kChunkSize - 1, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            int err = errno;
            result = false;
            done = true;
            TRACE_ERROR_MSG("socket receive error: %d", err);
            break;
        }
        int got = static_cast<int>(n);
        received += got;
        chunk[got] = '\0';
        int end;
        int start;
        // A ">" that ended the previous read and a line feed that starts
        // this one form a terminator too.
        if (chunk[0] == '\n' && message.size() > 0 && !message.failed() &&
            message.c_str()[message.size() - 1] == '>') {
            end = -1;
            start = 1;
        } else {
            end = findTerminator(chunk, got);
            if (end < 0) {
                appendToMessage(message, chunk, got);
                TRACE_DETAIL_MSG("Did not find newline, continue reading");
                if (message.failed()) break;
                continue;
            }
            appendToMessage(message, chunk, end + 1);
            start = end + 2;
        }
        if (start < got) {
            TRACE_DETAIL_MSG("Have leftover data after a complete message-- saving for next time");
            if (!keepLeftover(chunk + start, got - start)) memoryOk = false;
        }
        done = true;
    }

    // A message that could not be held in memory is a failed receive: no
    // null text goes on to the parser.
    if (message.failed()) memoryOk = false;
    lostToMemory = !memoryOk;
    if (!memoryOk) {
        result = false;
        TRACE_ERROR_MSG("A message could not be held in memory (%ld bytes received)", received);
    }
    if (result) TRACE_DUMP_DETAIL(message.c_str(), message.size(), "receive on socket %d \n", sock);
    TRACE_RETURN(result);
}
