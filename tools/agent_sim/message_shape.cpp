/*
 * Checks one message, element by element, against the four known root elements and fills msg_ as
 * it goes. start() gives each new frame a role that follows from its parent's role, text() marks
 * the innermost frame, and end() judges what is known only once an element is complete. Each end()
 * needs an open frame from start(), and finish() comes after the last event. Under an unknown root
 * the frames are still kept, for depth(), but the elements are not checked.
 */
#include "tools/agent_sim/message_shape.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace agentsim {

namespace {

// A flood of faults in one message says no more than its first few.
const size_t kMaxProblems = 20;

}  // namespace

void MessageShape::record(std::vector<std::string> &list, const std::string &text) {
    // The address of the list tells which counter takes the overflow: 25 problems in one list
    // leave 20 texts and a count of 5.
    if (list.size() < kMaxProblems)
        list.push_back(text);
    else
        ++(&list == &rowProblems_ ? rowLeft_ : left_);
}

// While an <in> is open its problems are set aside, because only its end shows whether they count.
void MessageShape::problem(const std::string &text) { record(inRow_ ? rowProblems_ : msg_.problems, text); }

// The result points into attrs and lives no longer than it. A null pointer tells a missing
// attribute from an empty one.
const std::string *MessageShape::attr(const Attributes &attrs, const char *name) const {
    for (const auto &a : attrs)
        if (a.first == name) return &a.second;
    return nullptr;
}

// The attribute's value, or a problem and an empty text when it is missing.
std::string MessageShape::required(const std::string &element, const Attributes &attrs, const char *name) {
    const std::string *v = attr(attrs, name);
    if (v == nullptr) {
        problem("<" + element + "> without " + name);
        return "";
    }
    return *v;
}

void MessageShape::unexpected(const std::string &child, const std::string &parent) {
    problem("unexpected <" + child + "> in <" + parent + ">");
}

void MessageShape::returnCode(const std::string &element, bool has, const std::string &rc) {
    // Stored before any check, so that a report can show even a faulty rc.
    msg_.rc = rc;
    if (!has) {
        problem("<" + element + "> without rc");
        return;
    }
    char *end = nullptr;
    errno = 0;
    strtol(rc.c_str(), &end, 10);
    // strtol itself skips a leading blank and takes a plus sign, hence the tests of the first
    // character. "-5" and "007" pass; "+5", " 5", "5x" and a value out of range do not.
    if (rc.empty() || *end != '\0' || errno != 0 || rc[0] == '+' || rc[0] == ' ')
        problem("rc \"" + rc + "\" is not a decimal number");
}

// Only the attributes a provider writes; a group's version belongs to the
// registration.  Elements out of place are a problem of their own.
void MessageShape::checkAttributes(const std::string &name, const Attributes &attrs) {
    static const struct {
        const char *element;
        std::vector<std::string> allowed;
    } kAllowed[] = {
        {"cpciRegister", {"ver", "threaded"}}, {"attrGroupList", {}}, {"dataResponse", {"id"}},
        {"pureEvent", {"subnode"}},           {"taskResponse", {"id", "rc"}}, {"in", {}},
        {"al", {}},                           {"a", {"v"}},            {"error", {"rc"}},
        {"output", {"value", "inst"}},
    };
    static const std::vector<std::string> kRegisteredGroup = {"name", "ver"}, kGroup = {"name"};
    const std::vector<std::string> *allowed = nullptr;
    // This element is not in the table because its attributes depend on the message kind, which
    // root() has set by now.
    if (name == "attrGroup") allowed = msg_.kind == MessageKind::Registration ? &kRegisteredGroup : &kGroup;
    for (const auto &k : kAllowed)
        if (name == k.element) allowed = &k.allowed;
    if (allowed == nullptr) return;
    for (const auto &a : attrs)
        if (std::find(allowed->begin(), allowed->end(), a.first) == allowed->end())
            problem("unexpected attribute " + a.first + " in <" + name + ">");
}

void MessageShape::root(Frame &f, const Attributes &attrs) {
    msg_.root = f.name;
    knownRoot_ = true;
    f.textChecked = true;
    if (f.name == "cpciRegister") {
        msg_.kind = MessageKind::Registration;
        f.role = Role::RegRoot;
        msg_.ver = required(f.name, attrs, "ver");
        // Any threaded attribute sets the flag; a value other than "1" is reported as well.
        if (const std::string *t = attr(attrs, "threaded")) {
            msg_.threaded = true;
            if (*t != "1") problem("threaded=\"" + *t + "\", expected \"1\"");
        }
    } else if (f.name == "dataResponse") {
        msg_.kind = MessageKind::Data;
        f.role = Role::AnswerRoot;
        msg_.hasId = attr(attrs, "id") != nullptr;
        msg_.id = required(f.name, attrs, "id");
    } else if (f.name == "pureEvent") {
        // Only provisional, as is Data above: a lone <error> in the group turns the kind into its
        // error form when the group ends.
        msg_.kind = MessageKind::Event;
        f.role = Role::AnswerRoot;
        if (const std::string *s = attr(attrs, "subnode")) {
            msg_.hasSubnode = true;
            msg_.subnode = *s;
        }
    } else if (f.name == "taskResponse") {
        msg_.kind = MessageKind::Task;
        f.role = Role::TaskRoot;
        msg_.hasId = attr(attrs, "id") != nullptr;
        msg_.id = required(f.name, attrs, "id");
        const std::string *rc = attr(attrs, "rc");
        returnCode(f.name, rc != nullptr, rc != nullptr ? *rc : "");
    } else {
        knownRoot_ = false;
        f.textChecked = false;
    }
}

// Gives f its role from the parent's. An element out of place keeps Role::Other, whose children
// reach the default case, so one misplaced subtree gives one problem and not one for each element
// in it.
void MessageShape::child(Frame &parent, Frame &f, const Attributes &attrs) {
    ++parent.children;
    switch (parent.role) {
    case Role::RegRoot:
        if (f.name != "attrGroupList") return unexpected(f.name, parent.name);
        ++lists_;
        f.role = Role::RegList;
        f.textChecked = true;
        return;
    case Role::RegList: {
        if (f.name != "attrGroup") return unexpected(f.name, parent.name);
        f.role = Role::RegGroup;
        f.textChecked = true;
        RegisteredGroup g;
        g.name = required(f.name, attrs, "name");
        g.ver = required(f.name, attrs, "ver");
        msg_.groups.push_back(g);
        return;
    }
    case Role::AnswerRoot:
        // A second <attrGroup> is refused too, so the group name and the rows come from the first
        // alone.
        if (f.name != "attrGroup" || groupSeen_) return unexpected(f.name, parent.name);
        groupSeen_ = true;
        f.role = Role::AnswerGroup;
        f.textChecked = true;
        msg_.group = required(f.name, attrs, "name");
        return;
    case Role::AnswerGroup:
        // An <error> counts only as the one child; known at the group's end.
        f.textChecked = true;
        if (f.name == "error") {
            // Only the first <error> has its rc kept; the count is enough to refuse the others at
            // the group's end.
            if (parent.errors++ == 0) {
                const std::string *rc = attr(attrs, "rc");
                parent.errorHasRc = rc != nullptr;
                if (rc != nullptr) parent.errorRc = *rc;
            }
        } else if (f.name == "in") {
            f.role = Role::In;
            // The row is opened before its shape is known; ended() calls clearLast() if the <in>
            // turns out wrong.
            msg_.rows.addRow();
            inRow_ = true;
        } else {
            unexpected(f.name, parent.name);
        }
        return;
    case Role::In:
        // A second child or another element gets no role and no problem here; ended() reports the
        // <in> once as a whole.
        if (parent.children == 1 && f.name == "al") {
            parent.firstIsAl = true;
            f.role = Role::Al;
            f.textChecked = true;
        }
        return;
    case Role::Al:
        if (f.name != "a") return unexpected(f.name, parent.name);
        f.role = Role::A;
        f.textChecked = true;
        // A missing v still adds an empty value, so that the values after it keep their columns.
        msg_.rows.add(required(f.name, attrs, "v"));
        return;
    case Role::A:
        // Only the first child of an <a> is reported, however many follow.
        if (parent.children == 1) unexpected(f.name, parent.name);
        return;
    case Role::TaskRoot: {
        if (f.name != "output") return unexpected(f.name, parent.name);
        f.textChecked = true;
        TaskOutput o;
        o.value = required(f.name, attrs, "value");
        if (const std::string *inst = attr(attrs, "inst")) {
            o.hasInst = true;
            o.inst = *inst;
        }
        msg_.outputs.push_back(o);
        return;
    }
    default:
        return;
    }
}

void MessageShape::start(const std::string &name, const Attributes &attrs) {
    Frame f;
    f.name = name;
    if (stack_.empty())
        root(f, attrs);
    else if (knownRoot_)
        child(stack_.back(), f, attrs);
    // Comes after root() or child(), which set the kind and the row state that the check and its
    // problems depend on. The frame is pushed last, so that stack_.back() is still the parent
    // until then.
    if (knownRoot_) checkAttributes(name, attrs);
    stack_.push_back(std::move(f));
}

void MessageShape::ended(const Frame &f) {
    switch (f.role) {
    case Role::RegRoot:
        if (lists_ != 1) problem("<cpciRegister> with " + std::to_string(lists_) + " <attrGroupList>");
        break;
    case Role::AnswerRoot:
        if (!groupSeen_) problem("<" + f.name + "> without <attrGroup>");
        // The group has ended before its root, so an event that held an error has changed its kind
        // by now and needs no row.
        if (msg_.kind == MessageKind::Event && msg_.rows.size() != 1)
            problem("event with " + std::to_string(msg_.rows.size()) + " rows, expected 1");
        break;
    case Role::AnswerGroup:
        // A lone <error rc="5"/> makes the message an error with rc 5. With an <in> beside it
        // there are 2 children, and each <error> is reported as unexpected.
        if (f.errors == 1 && f.children == 1) {
            msg_.kind = msg_.kind == MessageKind::Data ? MessageKind::DataError : MessageKind::EventError;
            returnCode("error", f.errorHasRc, f.errorRc);
        } else {
            for (size_t i = 0; i < f.errors; ++i) unexpected("error", f.name);
        }
        break;
    case Role::In:
        // Must come first: problem() then writes to the message's own list, not to the one being
        // read below.
        inRow_ = false;
        if (f.children == 1 && f.firstIsAl) {
            // Replayed through problem(), so the message's limit holds. With 15 problems there and
            // 20 kept plus 3 counted here, 5 texts are added and left_ grows by 15 and then by 3.
            for (const std::string &p : rowProblems_) problem(p);
            left_ += rowLeft_;
        } else {
            msg_.rows.clearLast();
            // The one problem stands for the whole row; those found inside it are dropped.
            problem("<in> must hold exactly one <al>");
        }
        rowProblems_.clear();
        rowLeft_ = 0;
        break;
    default:
        break;
    }
    // Stands after the switch, so text directly in an <in> is reported even when the row's other
    // problems were dropped.
    if (f.textChecked && f.hasText) problem("text inside <" + f.name + ">");
}

void MessageShape::end() {
    // The frame is moved out before the pop, as ended() still needs it.
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    if (knownRoot_) ended(f);
}

void MessageShape::text(const char *s, size_t len) {
    // One mark per element is enough, so later text is not scanned. Blanks, tabs and line ends
    // between elements do not count as text.
    if (stack_.empty() || stack_.back().hasText) return;
    for (size_t i = 0; i < len; ++i)
        if (s[i] != ' ' && s[i] != '\t' && s[i] != '\n' && s[i] != '\r') stack_.back().hasText = true;
}

void MessageShape::form(const char *what) {
    if (std::find(forms_.begin(), forms_.end(), what) == forms_.end()) forms_.push_back(what);
}

void MessageShape::finish() {
    // The forms pass through record() and may raise left_, so the count is added after them. It
    // bypasses the limit and can be the 21st entry.
    for (const std::string &f : forms_) record(msg_.problems, f);
    if (left_ > 0) msg_.problems.push_back("and " + std::to_string(left_) + " more problems");
}

}  // namespace agentsim
