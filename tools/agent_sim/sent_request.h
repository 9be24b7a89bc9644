// What a hand-written message (script "raw" and "chunks") asks of the
// provider, read the way the provider's decoder reads it: by element name
// wherever it stands, a data request before a task request.  Lets answers
// to such requests be matched instead of being taken for strays.
#ifndef ZUN_AGENT_SENT_REQUEST_H
#define ZUN_AGENT_SENT_REQUEST_H

#include <string>
#include <vector>

namespace agentsim {

struct SentRequest {
    bool data = false;  // else a task request
    std::string id;
    std::string group;  // data requests
};

// The data and task requests with an id in text, which may hold several
// messages.  A malformed message still yields what its start tags before
// the fault said.
std::vector<SentRequest> readSentRequests(const std::string &text);

}  // namespace agentsim

#endif
