// The provider's byte stream cut into messages as it arrives: each ends with
// ">" followed by a line feed (found across reads too) and is read while it
// comes in, so that no message is ever held whole.  A message past the size
// limit is read no further, only counted to its end.
#ifndef ZUN_AGENT_MESSAGE_READER_H
#define ZUN_AGENT_MESSAGE_READER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/agent_sim/framer.h"
#include "tools/agent_sim/provider_message.h"

namespace agentsim {

// The largest message the provider library can build: its buffers stop
// below 2 GiB.
constexpr uint64_t kDefaultMessageLimit = 2147483647;

class MessageReader {
public:
    // keepText: each message's text is kept (within the limit) for showing.
    explicit MessageReader(uint64_t limit = kDefaultMessageLimit, bool keepText = false)
        : limit_(limit), keepText_(keepText) {}

    // Bytes as received; each message they end is appended to done.
    void feed(const char *data, size_t n, std::vector<ReceivedMessage> &done);
    // The end of the stream: true, with what there was of it, when a
    // message was begun and not ended.
    bool end(ReceivedMessage &unfinished);
    uint64_t limit() const { return limit_; }

private:
    uint64_t limit_;
    bool keepText_;
    Framer framer_;
    std::unique_ptr<MessageParser> current_;

    void append(const char *data, size_t n);
    ReceivedMessage close();
};

}  // namespace agentsim

#endif
