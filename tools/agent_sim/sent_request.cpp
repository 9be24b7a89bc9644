/*
 * Pulls apart the XML an agent sends, using expat's start-tag callback alone. readAgentMessage()
 * hands expat one whole message, and onStart() fills an AgentMessage tag by tag, so element
 * nesting plays no part. readSentRequests() cuts a longer text into messages, runs each through
 * that reader and keeps the ones that are requests with an id.
 */
#include "tools/agent_sim/sent_request.h"

#include <expat.h>

#include <cstring>

namespace agentsim {

namespace {

const char *attr(const XML_Char **atts, const char *name) {
    // Expat lays attributes out as name, value, name, value, with a null pointer at the end, hence
    // the step of two.
    for (int i = 0; atts[i] != nullptr; i += 2)
        if (strcmp(atts[i], name) == 0) return atts[i + 1];
    return nullptr;
}

void set(std::string &to, const char *value) {
    if (value != nullptr) to = value;
}

void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **atts) {
    AgentMessage *m = static_cast<AgentMessage *>(data);
    // Start tags arrive in document order, so the first to find root empty is the outermost
    // element.
    if (m->root.empty()) m->root = name;
    bool isData = strcmp(name, "dataRequest") == 0;
    if (isData || strcmp(name, "taskRequest") == 0) {
        (isData ? m->data : m->task) = true;
        if (const char *id = attr(atts, "id")) {
            m->hasId = true;
            m->id = id;
        }
        set(m->requestStartedId, attr(atts, "requestStartedID"));
    } else if (strcmp(name, "attrGroup") == 0) {
        set(m->group, attr(atts, "name"));
    } else if (strcmp(name, "startRequestInfo") == 0 || strcmp(name, "stopRequestInfo") == 0) {
        set(m->group, attr(atts, "ag"));
        set(m->requestStartedId, attr(atts, "requestStartedID"));
        const char *down = attr(atts, "shuttingDown");
        m->shuttingDown = down != nullptr && strcmp(down, "TRUE") == 0;
    } else if (strcmp(name, "requestInfo") == 0) {
        const char *n = attr(atts, "name"), *v = attr(atts, "value");
        if (n != nullptr && v != nullptr) m->conditions.emplace_back(n, v);
    } else if (strcmp(name, "task") == 0) {
        set(m->command, attr(atts, "command"));
        const char *user = attr(atts, "user");
        // Keeps user="" apart from a missing attribute; both leave the string empty.
        m->hasUser = user != nullptr;
        set(m->user, user);
    }
}

}  // namespace

AgentMessage readAgentMessage(const std::string &message) {
    AgentMessage m;
    XML_Parser p = XML_ParserCreate(nullptr);
    if (p == nullptr) return m;
    XML_SetUserData(p, &m);
    XML_SetStartElementHandler(p, onStart);
    XML_Parse(p, message.data(), static_cast<int>(message.size()), XML_TRUE);
    XML_ParserFree(p);
    return m;
}

std::vector<SentRequest> readSentRequests(const std::string &text) {
    std::vector<SentRequest> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(">\n", pos);
        // The piece keeps its '>' and the newline is skipped: in "<a/>\n<b/>" end is 3, the piece
        // is the first 4 characters and the next starts at 5.
        size_t stop = end == std::string::npos ? text.size() : end + 1;
        AgentMessage m = readAgentMessage(text.substr(pos, stop - pos));
        if (m.hasId && (m.data || m.task)) out.push_back(SentRequest{m.data, m.id, m.group});
        pos = end == std::string::npos ? text.size() : end + 2;
    }
    return out;
}

}  // namespace agentsim
