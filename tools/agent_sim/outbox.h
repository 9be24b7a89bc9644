// The bytes on their way to one side of the tap, in order, that its socket
// has not taken yet.  The tap reads from the other side only while there is
// room, so a reader that stops holds up its own direction, bounded, and
// nothing else.
#ifndef ZUN_AGENT_OUTBOX_H
#define ZUN_AGENT_OUTBOX_H

#include <string>

#include "tools/agent_sim/connection.h"

namespace agentsim {

class Outbox {
public:
    static const size_t kBound = 1 << 20;

    bool hasRoom() const { return size() < kBound; }
    bool empty() const { return size() == 0; }
    void add(const char *data, size_t n) { bytes_.append(data, n); }
    void clear() {
        bytes_.clear();
        at_ = 0;
    }
    // Sends what fd takes now; false (and the rest dropped) when its peer is
    // gone.
    bool flush(int fd) {
        while (!empty()) {
            long n = sendSome(fd, bytes_.data() + at_, size());
            if (n < 0) {
                clear();
                return false;
            }
            if (n == 0) break;
            at_ += static_cast<size_t>(n);
        }
        if (empty() || at_ >= kBound) {
            bytes_.erase(0, at_);
            at_ = 0;
        }
        return true;
    }

private:
    std::string bytes_;
    size_t at_ = 0;  // bytes_ before it are sent

    size_t size() const { return bytes_.size() - at_; }
};

}  // namespace agentsim

#endif
