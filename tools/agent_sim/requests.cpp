/*
 * Builds each request as one string of XML, with no state and no sending. Attributes with values
 * from the caller go through attr(), which escapes them and puts the blank in front, so that
 * pieces can simply be appended.
 */
#include "tools/agent_sim/requests.h"

#include "tools/agent_sim/text_codec.h"

namespace agentsim {

namespace {

// ` name="escaped value"`
std::string attr(const char *name, const std::string &value) {
    return std::string(" ") + name + "=\"" + xmlAttribute(value) + "\"";
}

}  // namespace

// Id 7 for group disk with no requestStartedId gives a dataRequest with id="7" around an attrGroup
// named disk.
std::string dataRequest(const std::string &id, const std::string &group,
                        const std::string &requestStartedId) {
    std::string m = "<dataRequest" + attr("id", id);
    if (!requestStartedId.empty()) m += attr("requestStartedID", requestStartedId);
    return m + "><attrGroup" + attr("name", group) + "/></dataRequest>\n";
}

// hasUser decides, not the text: an empty user with hasUser set is still sent, as user="".
std::string taskRequest(const std::string &id, bool hasUser, const std::string &user,
                        const std::string &command) {
    std::string m = "<taskRequest" + attr("id", id) + "><task" + attr("command", command);
    if (hasUser) m += attr("user", user);
    return m + "/></taskRequest>\n";
}

std::string startRequest(const std::string &requestStartedId, const std::string &group,
                         const std::vector<std::pair<std::string, std::string>> &conditions) {
    std::string m = "<startRequestInfo" + attr("requestStartedID", requestStartedId) + attr("ag", group);
    // Without conditions the element closes itself; otherwise each pair becomes a requestInfo
    // child, in the given order and with repeated names kept.
    if (conditions.empty()) return m + "/>\n";
    m += ">";
    for (const auto &c : conditions) m += "<requestInfo" + attr("name", c.first) + attr("value", c.second) + "/>";
    return m + "</startRequestInfo>\n";
}

std::string stopRequest(const std::string &requestStartedId, const std::string &group,
                        bool shuttingDown) {
    std::string m = "<stopRequestInfo";
    if (!requestStartedId.empty()) m += attr("requestStartedID", requestStartedId);
    m += attr("ag", group);
    // Written when true and left out otherwise; there is no FALSE form.
    if (shuttingDown) m += attr("shuttingDown", "TRUE");
    return m + "/>\n";
}

std::string shutdownRequest() { return "<shutdown/>\n"; }

}  // namespace agentsim
