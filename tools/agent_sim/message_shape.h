// The shape of a provider message, read from the parser's events one element
// at a time: what each element may hold and carry, with a frame for each
// open element only, so that nothing recurses and nothing of the message is
// kept beyond what it holds.
#ifndef ZUN_AGENT_MESSAGE_SHAPE_H
#define ZUN_AGENT_MESSAGE_SHAPE_H

#include <string>
#include <utility>
#include <vector>

#include "tools/agent_sim/provider_message.h"

namespace agentsim {

using Attributes = std::vector<std::pair<std::string, std::string>>;

class MessageShape {
public:
    explicit MessageShape(ProviderMessage &msg) : msg_(msg) {}

    void start(const std::string &name, const Attributes &attrs);
    void end();
    // Character data inside the innermost open element.
    void text(const char *s, size_t len);
    // A construct a provider never writes; each is listed once.
    void form(const char *what);
    // After the last event: the count of problems left out.
    void finish();
    size_t depth() const { return stack_.size(); }

private:
    enum class Role { Other, RegRoot, RegList, RegGroup, AnswerRoot, AnswerGroup, In, Al, A, TaskRoot };
    struct Frame {
        std::string name;
        Role role = Role::Other;
        bool textChecked = false;
        bool hasText = false;
        size_t children = 0;
        bool firstIsAl = false;  // In
        size_t errors = 0;       // AnswerGroup: its <error> children
        bool errorHasRc = false;
        std::string errorRc;
    };

    ProviderMessage &msg_;
    std::vector<Frame> stack_;
    bool knownRoot_ = false;
    int lists_ = 0;
    bool groupSeen_ = false;
    // Problems inside an <in>, which count only if it holds one <al>.
    bool inRow_ = false;
    std::vector<std::string> rowProblems_;
    size_t rowLeft_ = 0;
    size_t left_ = 0;  // problems beyond the first few
    std::vector<std::string> forms_;

    void problem(const std::string &text);
    void record(std::vector<std::string> &list, const std::string &text);
    const std::string *attr(const Attributes &attrs, const char *name) const;
    std::string required(const std::string &element, const Attributes &attrs, const char *name);
    void unexpected(const std::string &child, const std::string &parent);
    void returnCode(const std::string &element, bool has, const std::string &rc);
    void checkAttributes(const std::string &name, const Attributes &attrs);
    void root(Frame &f, const Attributes &attrs);
    void child(Frame &parent, Frame &f, const Attributes &attrs);
    void ended(const Frame &f);
};

}  // namespace agentsim

#endif
