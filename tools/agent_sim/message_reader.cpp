#include "tools/agent_sim/message_reader.h"


namespace agentsim {

void MessageReader::append(const char *data, size_t n) {
    if (!current_) current_.reset(new MessageParser(keepText_));
    if (current_->size() + n > limit_) current_->giveUp();
    current_->feed(data, n);
}

ReceivedMessage MessageReader::close() {
    ReceivedMessage r = current_->finish();
    // Past the limit the size is the finding, whatever the bytes read before
    // it showed: so the reason does not depend on how the stream was cut.
    if (r.outcome == ReceivedMessage::Outcome::TooLarge && (r.reason.empty() || r.size > limit_))
        r.reason = "is larger than the limit of " + std::to_string(limit_) + " bytes";
    current_.reset();
    return r;
}

void MessageReader::feed(const char *data, size_t n, std::vector<ReceivedMessage> &done) {
    framer_.split(
        data, n, [this](const char *p, size_t k) { append(p, k); }, [&] { done.push_back(close()); });
}

bool MessageReader::end(ReceivedMessage &unfinished) {
    if (!current_) return false;
    unfinished = close();
    return true;
}

}  // namespace agentsim
