// An arbitrary byte stream from the agent, cut into arbitrary reads, through
// the socket's receive: the messages handed out must be exactly those a split
// of the whole stream gives, whatever the cuts.  A message is every byte up
// to the first ">" followed by a line feed (a pair split over two reads
// counts too), handed out without the line feed; every byte after it is kept
// for the next message, NULs included, but NULs before a message's first
// character are dropped, while a NUL inside a message still ends the text
// the caller reads.  Once the stream is used up the next receive fails.
//
// Input: byte 0 = number of cut entries (2 bytes each, little-endian: the
// size of one read, 1 + value % 4095; 0xFFFF is an interrupted read), then
// the entries, then the stream.  Reads after the last entry take 4095 bytes.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/framework/framework_control.h"
#include "provider_client/client_socket.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

struct Feed {
    const uint8_t *stream = nullptr;
    size_t size = 0;
    size_t pos = 0;
    std::vector<int> cuts;  // -1: one read interrupted by a signal
    size_t nextCut = 0;
    bool closedSeen = false;
};
Feed feed;

void discard(const FW_TraceRecord *, void *) {}

// The reference: the whole stream split at each first ">" + line feed.
std::vector<std::string> referenceSplit(const uint8_t *data, size_t size) {
    std::vector<std::string> messages;
    const char *text = reinterpret_cast<const char *>(data);
    size_t start = 0;
    for (;;) {
        const void *hit = memmem(text + start, size - start, ">\n", 2);
        if (!hit) break;
        size_t end = static_cast<size_t>(static_cast<const char *>(hit) - text);
        size_t first = start;
        while (text[first] == '\0') ++first;  // stops at the ">" at the latest
        messages.emplace_back(text + first, end + 1 - first);
        start = end + 2;
    }
    return messages;
}

// The text a caller reads: up to the first NUL.
std::string readable(const char *bytes, size_t n) {
    return std::string(bytes, strnlen(bytes, n));
}

}  // namespace

// The socket's only source of bytes in this program: the planned reads.
extern "C" ssize_t recv(int fd, void *buffer, size_t length, int flags) {
    if (fd != -1 || flags != 0 || length == 0) fail();  // never opened: its descriptor is -1
    if (feed.closedSeen) fail();  // read again after the agent closed
    int cut = feed.nextCut < feed.cuts.size() ? feed.cuts[feed.nextCut++] : 4095;
    if (cut < 0) {
        errno = EINTR;
        return -1;
    }
    size_t n = feed.size - feed.pos;
    if (n == 0) {
        feed.closedSeen = true;
        return 0;
    }
    if (n > static_cast<size_t>(cut)) n = static_cast<size_t>(cut);
    if (n > length) n = length;
    memcpy(buffer, feed.stream + feed.pos, n);
    feed.pos += n;
    return static_cast<ssize_t>(n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool quiet = [] {
        FW_SetTraceSink(discard, nullptr);
        FW_SetLevels("none");
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    size_t cutCount = data[0];
    if (size < 1 + 2 * cutCount) return 0;
    feed = Feed();
    for (size_t i = 0; i < cutCount; ++i) {
        unsigned v = data[1 + 2 * i] | (data[2 + 2 * i] << 8);
        feed.cuts.push_back(v == 0xFFFF ? -1 : 1 + static_cast<int>(v % 4095));
    }
    feed.stream = data + 1 + 2 * cutCount;
    feed.size = size - 1 - 2 * cutCount;

    std::vector<std::string> expected = referenceSplit(feed.stream, feed.size);
    ClientSocket socket(0, "127.0.0.1");
    ZUN::String message;
    for (const std::string &want : expected) {
        if (!socket.receive(message) || message.c_str() == nullptr) fail();
        std::string got(message.c_str(), static_cast<size_t>(message.size()));
        if (readable(got.data(), got.size()) != readable(want.data(), want.size())) fail();
    }
    // The rest is no message: the next receive reads to the end and fails.
    if (socket.receive(message)) fail();
    if (!feed.closedSeen || feed.pos != feed.size) fail();
    return 0;
}
