// The requests the simulated agent sends, one function per kind.  Every
// result is one message ending with ">" and a line feed; attribute values
// are escaped so that no other ">" + line feed can occur inside.
#ifndef ZUN_AGENT_REQUESTS_H
#define ZUN_AGENT_REQUESTS_H

#include <string>
#include <utility>
#include <vector>

namespace agentsim {

// An empty requestStartedId leaves the attribute out.
std::string dataRequest(const std::string &id, const std::string &group,
                        const std::string &requestStartedId);
// Without a user the task element has no user attribute.
std::string taskRequest(const std::string &id, bool hasUser, const std::string &user,
                        const std::string &command);
std::string startRequest(const std::string &requestStartedId, const std::string &group,
                         const std::vector<std::pair<std::string, std::string>> &conditions);
std::string stopRequest(const std::string &requestStartedId, const std::string &group,
                        bool shuttingDown);
std::string shutdownRequest();

}  // namespace agentsim

#endif
