#include "tools/agent_sim/provider_message.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace agentsim {

namespace {

struct Node {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<std::unique_ptr<Node>> children;
    bool hasText = false;  // non-blank character data inside
};

struct Builder {
    std::unique_ptr<Node> root;
    std::vector<Node *> stack;
    std::vector<std::string> form;  // constructs a provider never writes
    bool mapped = false;            // texts come from asCharacters()
};

// Control bytes XML forbids (all below 0x20 but TAB, LF and CR) become
// private-use characters U+E000 + byte; every byte above 127 becomes the
// character of that number, so that any byte string parses as UTF-8.
bool isForbiddenControl(unsigned char u) { return u < 0x20 && u != '\t' && u != '\n' && u != '\r'; }

std::string asCharacters(const std::string &bytes) {
    std::string out;
    for (char c : bytes) {
        unsigned char u = static_cast<unsigned char>(c);
        if (isForbiddenControl(u)) {
            out += '\xee';
            out += '\x80';
            out += static_cast<char>(0x80 | u);
        } else if (u >= 0x80) {
            out += static_cast<char>(0xc0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3f));
        } else {
            out += c;
        }
    }
    return out;
}

// The bytes that asCharacters() took apart.
std::string asBytes(const char *text) {
    std::string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) {
        if ((p[0] == 0xc2 || p[0] == 0xc3) && p[1] != 0) {
            out += static_cast<char>(((p[0] & 0x03) << 6) | (p[1] & 0x3f));
            ++p;
        } else if (p[0] == 0xee && p[1] == 0x80 && p[2] >= 0x80 && p[2] < 0xa0) {
            out += static_cast<char>(p[2] & 0x1f);
            p += 2;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

bool needsCharacters(const std::string &text) {
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80 || isForbiddenControl(u)) return true;
    }
    return false;
}

void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **atts) {
    Builder *b = static_cast<Builder *>(data);
    std::unique_ptr<Node> node(new Node);
    node->name = b->mapped ? asBytes(name) : std::string(name);
    for (int i = 0; atts[i] != nullptr; i += 2)
        if (b->mapped)
            node->attrs.emplace_back(asBytes(atts[i]), asBytes(atts[i + 1]));
        else
            node->attrs.emplace_back(atts[i], atts[i + 1]);
    Node *raw = node.get();
    if (b->stack.empty())
        b->root = std::move(node);
    else
        b->stack.back()->children.push_back(std::move(node));
    b->stack.push_back(raw);
}

void XMLCALL onEnd(void *data, const XML_Char *) { static_cast<Builder *>(data)->stack.pop_back(); }

void XMLCALL onText(void *data, const XML_Char *s, int len) {
    Builder *b = static_cast<Builder *>(data);
    if (b->stack.empty()) return;
    for (int i = 0; i < len; ++i)
        if (s[i] != ' ' && s[i] != '\t' && s[i] != '\n' && s[i] != '\r') b->stack.back()->hasText = true;
}

void noteForm(void *data, const char *what) {
    std::vector<std::string> &form = static_cast<Builder *>(data)->form;
    if (std::find(form.begin(), form.end(), what) == form.end()) form.push_back(what);
}

void XMLCALL onDecl(void *data, const XML_Char *, const XML_Char *, int) { noteForm(data, "XML declaration"); }
void XMLCALL onComment(void *data, const XML_Char *) { noteForm(data, "comment"); }
void XMLCALL onPi(void *data, const XML_Char *, const XML_Char *) { noteForm(data, "processing instruction"); }
void XMLCALL onDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
    noteForm(data, "document type declaration");
}

// Whether a tag of the (well-formed) text puts an attribute value in single
// quotes; values in double quotes may hold a single quote.
bool hasSingleQuotedValue(const std::string &text) {
    bool inTag = false;
    char quote = 0;
    for (char c : text) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (inTag && (c == '"' || c == '\'')) {
            if (c == '\'') return true;
            quote = c;
        } else if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        }
    }
    return false;
}

const std::string *attrOf(const Node &n, const char *name) {
    for (const auto &a : n.attrs)
        if (a.first == name) return &a.second;
    return nullptr;
}

// Reads the shape of one message, collecting what does not fit.
class Reader {
public:
    explicit Reader(ProviderMessage &m) : msg(m) {}

    void read(const Node &root) {
        msg.root = root.name;
        checkText(root);
        if (root.name == "cpciRegister")
            registration(root);
        else if (root.name == "dataResponse")
            dataResponse(root);
        else if (root.name == "pureEvent")
            event(root);
        else if (root.name == "taskResponse")
            taskResponse(root);
        else
            return;
        checkAttributes(root, root.name == "cpciRegister");
    }

private:
    ProviderMessage &msg;

    void problem(const std::string &text) { msg.problems.push_back(text); }

    void checkText(const Node &n) {
        if (n.hasText) problem("text inside <" + n.name + ">");
    }

    // Only the attributes a provider writes; a group's version belongs to the
    // registration.  Elements out of place are a problem of their own.
    void checkAttributes(const Node &n, bool inRegistration) {
        static const struct {
            const char *element;
            std::vector<std::string> allowed;
        } kAllowed[] = {
            {"cpciRegister", {"ver", "threaded"}}, {"attrGroupList", {}}, {"dataResponse", {"id"}},
            {"pureEvent", {"subnode"}},           {"taskResponse", {"id", "rc"}}, {"in", {}},
            {"al", {}},                           {"a", {"v"}},            {"error", {"rc"}},
            {"output", {"value", "inst"}},
        };
        std::vector<std::string> allowed;
        bool known = n.name == "attrGroup";
        if (known) allowed = inRegistration ? std::vector<std::string>{"name", "ver"} : std::vector<std::string>{"name"};
        for (const auto &k : kAllowed)
            if (n.name == k.element) {
                known = true;
                allowed = k.allowed;
            }
        if (known)
            for (const auto &a : n.attrs)
                if (std::find(allowed.begin(), allowed.end(), a.first) == allowed.end())
                    problem("unexpected attribute " + a.first + " in <" + n.name + ">");
        for (const auto &c : n.children) checkAttributes(*c, inRegistration);
    }

    // The attribute's value, or a problem and an empty text when it is missing.
    std::string required(const Node &n, const char *name) {
        const std::string *v = attrOf(n, name);
        if (v == nullptr) {
            problem("<" + n.name + "> without " + name);
            return "";
        }
        return *v;
    }

    void unexpected(const Node &child, const Node &parent) {
        problem("unexpected <" + child.name + "> in <" + parent.name + ">");
    }

    // The children of parent named name, each checked for text; any other
    // child is unexpected.
    std::vector<const Node *> childrenNamed(const Node &parent, const char *name) {
        std::vector<const Node *> named;
        for (const auto &c : parent.children) {
            if (c->name != name) {
                unexpected(*c, parent);
                continue;
            }
            checkText(*c);
            named.push_back(c.get());
        }
        return named;
    }

    void returnCode(const Node &n) {
        msg.rc = required(n, "rc");
        if (attrOf(n, "rc") == nullptr) return;
        char *end = nullptr;
        errno = 0;
        strtol(msg.rc.c_str(), &end, 10);
        if (msg.rc.empty() || *end != '\0' || errno != 0 || msg.rc[0] == '+' || msg.rc[0] == ' ')
            problem("rc \"" + msg.rc + "\" is not a decimal number");
    }

    void registration(const Node &root) {
        msg.kind = MessageKind::Registration;
        msg.ver = required(root, "ver");
        if (const std::string *t = attrOf(root, "threaded")) {
            msg.threaded = true;
            if (*t != "1") problem("threaded=\"" + *t + "\", expected \"1\"");
        }
        int lists = 0;
        for (const auto &list : root.children) {
            if (list->name != "attrGroupList") {
                unexpected(*list, root);
                continue;
            }
            ++lists;
            checkText(*list);
            for (const auto &g : list->children) {
                if (g->name != "attrGroup") {
                    unexpected(*g, *list);
                    continue;
                }
                checkText(*g);
                RegisteredGroup rg;
                rg.name = required(*g, "name");
                rg.ver = required(*g, "ver");
                msg.groups.push_back(rg);
            }
        }
        if (lists != 1) problem("<cpciRegister> with " + std::to_string(lists) + " <attrGroupList>");
    }

    // The one attrGroup of a response or event; null (with a problem) if absent.
    const Node *group(const Node &root) {
        const Node *found = nullptr;
        for (const auto &c : root.children) {
            if (c->name != "attrGroup" || found != nullptr) {
                unexpected(*c, root);
                continue;
            }
            found = c.get();
        }
        if (found == nullptr) {
            problem("<" + root.name + "> without <attrGroup>");
            return nullptr;
        }
        checkText(*found);
        msg.group = required(*found, "name");
        return found;
    }

    // Rows (in/al/a) or one error element; true when it was an error.
    bool rowsOrError(const Node &ag) {
        bool error = false;
        for (const auto &c : ag.children) {
            checkText(*c);
            if (c->name == "error" && !error && msg.rows.empty() && ag.children.size() == 1) {
                error = true;
                returnCode(*c);
            } else if (c->name == "in") {
                msg.rows.push_back(row(*c));
            } else {
                unexpected(*c, ag);
            }
        }
        return error;
    }

    Row row(const Node &in) {
        Row r;
        if (in.children.size() != 1 || in.children[0]->name != "al") {
            problem("<in> must hold exactly one <al>");
            return r;
        }
        const Node &al = *in.children[0];
        checkText(al);
        for (const Node *a : childrenNamed(al, "a")) {
            if (!a->children.empty()) unexpected(*a->children[0], *a);
            r.push_back(required(*a, "v"));
        }
        return r;
    }

    // The id an answer carries (a missing one is a problem of its shape).
    void answerId(const Node &root) {
        msg.hasId = attrOf(root, "id") != nullptr;
        msg.id = required(root, "id");
    }

    void dataResponse(const Node &root) {
        answerId(root);
        msg.kind = MessageKind::Data;
        const Node *ag = group(root);
        if (ag != nullptr && rowsOrError(*ag)) msg.kind = MessageKind::DataError;
    }

    void event(const Node &root) {
        if (const std::string *s = attrOf(root, "subnode")) {
            msg.hasSubnode = true;
            msg.subnode = *s;
        }
        msg.kind = MessageKind::Event;
        const Node *ag = group(root);
        if (ag == nullptr) return;
        if (rowsOrError(*ag))
            msg.kind = MessageKind::EventError;
        else if (msg.rows.size() != 1)
            problem("event with " + std::to_string(msg.rows.size()) + " rows, expected 1");
    }

    void taskResponse(const Node &root) {
        msg.kind = MessageKind::Task;
        answerId(root);
        returnCode(root);
        for (const Node *c : childrenNamed(root, "output")) {
            TaskOutput o;
            o.value = required(*c, "value");
            if (const std::string *inst = attrOf(*c, "inst")) {
                o.hasInst = true;
                o.inst = *inst;
            }
            msg.outputs.push_back(o);
        }
    }
};

}  // namespace

namespace {

// One parse of text into b; false with the reason and the byte it was
// found at.
bool parseInto(const std::string &text, Builder &b, std::string &xmlError, long long &at) {
    XML_Parser p = XML_ParserCreate(nullptr);
    if (p == nullptr) {
        xmlError = "out of memory for the XML parser";
        return false;
    }
    XML_SetUserData(p, &b);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onText);
    XML_SetXmlDeclHandler(p, onDecl);
    XML_SetCommentHandler(p, onComment);
    XML_SetProcessingInstructionHandler(p, onPi);
    XML_SetStartDoctypeDeclHandler(p, onDoctype);
    bool ok = XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    if (!ok) {
        xmlError = XML_ErrorString(XML_GetErrorCode(p));
        at = static_cast<long long>(XML_GetCurrentByteIndex(p));
    }
    XML_ParserFree(p);
    return ok;
}

// The byte of text whose characters begin at index of asCharacters(text).
long long originalIndex(const std::string &text, long long index) {
    long long mapped = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char u = static_cast<unsigned char>(text[i]);
        mapped += isForbiddenControl(u) ? 3 : u >= 0x80 ? 2 : 1;
        if (mapped > index) return static_cast<long long>(i);
    }
    return static_cast<long long>(text.size());
}

}  // namespace

bool parseProviderMessage(const std::string &text, ProviderMessage &msg, std::string &xmlError) {
    msg = ProviderMessage();
    Builder b;
    long long at = 0;
    bool ok = parseInto(text, b, xmlError, at);
    if (!ok && needsCharacters(text)) {
        // The protocol passes such bytes unescaped; read them as characters,
        // and when that fails too, its reason is the one that counts.
        Builder lenient;
        lenient.mapped = true;
        ok = parseInto(asCharacters(text), lenient, xmlError, at);
        if (ok) {
            b = std::move(lenient);
            msg.beyondXml = true;
        } else {
            at = originalIndex(text, at);
        }
    }
    if (!ok) {
        xmlError += " at byte " + std::to_string(at);
        return false;
    }
    Reader(msg).read(*b.root);
    if (hasSingleQuotedValue(text)) b.form.push_back("attribute value in single quotes");
    msg.problems.insert(msg.problems.end(), b.form.begin(), b.form.end());
    return true;
}

}  // namespace agentsim
