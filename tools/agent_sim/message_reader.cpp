#include "tools/agent_sim/message_reader.h"

#include <cstring>

namespace agentsim {

void MessageReader::append(const char *data, size_t n) {
    if (n == 0) return;
    if (!current_) current_.reset(new MessageParser(keepText_));
    if (current_->size() + n > limit_) current_->giveUp();
    current_->feed(data, n);
    last_ = data[n - 1];
}

ReceivedMessage MessageReader::close() {
    ReceivedMessage r = current_->finish();
    if (r.outcome == ReceivedMessage::Outcome::TooLarge)
        r.reason = "is larger than the limit of " + std::to_string(limit_) + " bytes";
    current_.reset();
    last_ = 0;
    return r;
}

void MessageReader::feed(const char *data, size_t n, std::vector<ReceivedMessage> &done) {
    size_t at = 0;
    while (at < n) {
        const void *lf = memchr(data + at, '\n', n - at);
        if (lf == nullptr) {
            append(data + at, n - at);
            return;
        }
        size_t stop = static_cast<size_t>(static_cast<const char *>(lf) - data);
        bool ends = stop > at ? data[stop - 1] == '>' : last_ == '>';
        if (ends) {
            append(data + at, stop - at);
            done.push_back(close());
        } else {
            append(data + at, stop + 1 - at);
        }
        at = stop + 1;
    }
}

bool MessageReader::end(ReceivedMessage &unfinished) {
    if (!current_) return false;
    unfinished = close();
    return true;
}

}  // namespace agentsim
