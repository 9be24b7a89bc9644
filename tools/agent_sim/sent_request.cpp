#include "tools/agent_sim/sent_request.h"

#include <expat.h>

#include <cstring>

namespace agentsim {

namespace {

struct Seen {
    bool data = false, task = false, hasId = false;
    std::string id, group;
};

const char *attr(const XML_Char **atts, const char *name) {
    for (int i = 0; atts[i] != nullptr; i += 2)
        if (strcmp(atts[i], name) == 0) return atts[i + 1];
    return nullptr;
}

void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **atts) {
    Seen *s = static_cast<Seen *>(data);
    bool isData = strcmp(name, "dataRequest") == 0;
    if (isData || strcmp(name, "taskRequest") == 0) {
        (isData ? s->data : s->task) = true;
        if (const char *id = attr(atts, "id")) {
            s->hasId = true;
            s->id = id;
        }
    } else if (strcmp(name, "attrGroup") == 0) {
        if (const char *g = attr(atts, "name")) s->group = g;
    }
}

void readOne(const std::string &message, std::vector<SentRequest> &out) {
    Seen seen;
    XML_Parser p = XML_ParserCreate(nullptr);
    if (p == nullptr) return;
    XML_SetUserData(p, &seen);
    XML_SetStartElementHandler(p, onStart);
    XML_Parse(p, message.data(), static_cast<int>(message.size()), XML_TRUE);
    XML_ParserFree(p);
    if (!seen.hasId || (!seen.data && !seen.task)) return;
    SentRequest r;
    r.data = seen.data;
    r.id = seen.id;
    r.group = seen.group;
    out.push_back(r);
}

}  // namespace

std::vector<SentRequest> readSentRequests(const std::string &text) {
    std::vector<SentRequest> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(">\n", pos);
        size_t stop = end == std::string::npos ? text.size() : end + 1;
        readOne(text.substr(pos, stop - pos), out);
        pos = end == std::string::npos ? text.size() : end + 2;
    }
    return out;
}

}  // namespace agentsim
