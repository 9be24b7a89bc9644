/*
 * Gathers split()'s runs in pending_, so a message cut across reads comes out whole.
 */
#include "tools/agent_sim/framer.h"

namespace agentsim {

void Framer::add(const char *data, size_t size, std::vector<std::string> &messages) {
    split(
        data, size, [this](const char *p, size_t n) { pending_.append(p, n); },
        [&] {
            messages.push_back(pending_);
            pending_.clear();
        });
}

std::string Framer::takeRest() {
    std::string rest;
    rest.swap(pending_);
    // A stale ">" would let a leading line feed end an empty message.
    last_ = 0;
    return rest;
}

}  // namespace agentsim
