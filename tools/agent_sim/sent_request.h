// What a message of the agent asks of the provider, read the way the
// provider's decoder reads it: by element name wherever it stands, a data
// request before a task request.  Lets answers to hand-written requests
// (script "raw" and "chunks") be matched instead of being taken for strays,
// and lets the tap show and record what a real agent sent.
#ifndef ZUN_AGENT_SENT_REQUEST_H
#define ZUN_AGENT_SENT_REQUEST_H

#include <string>
#include <utility>
#include <vector>

namespace agentsim {

struct SentRequest {
    bool data = false;  // else a task request
    std::string id;
    std::string group;  // data requests
};

// One message of the agent taken apart.  A malformed message still yields
// what its start tags before the fault said.
struct AgentMessage {
    std::string root;  // the outermost element's name
    bool data = false, task = false, hasId = false;
    std::string id;
    std::string group;  // attrGroup's name, or the ag attribute
    std::string requestStartedId;
    std::vector<std::pair<std::string, std::string>> conditions;  // requestInfo
    bool shuttingDown = false;
    bool hasUser = false;
    std::string user, command;  // task
};

AgentMessage readAgentMessage(const std::string &message);

// The data and task requests with an id in text, which may hold several
// messages.
std::vector<SentRequest> readSentRequests(const std::string &text);

}  // namespace agentsim

#endif
