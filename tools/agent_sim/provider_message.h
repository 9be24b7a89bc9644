// Reads one message from the provider with libexpat and takes it apart into
// what the agent needs: the registration's groups, a data response's rows or
// error code, an event, a task response's output lines.  Anything that is
// well-formed but does not have the shape of a provider message, or uses
// what a provider never writes (a declaration, a comment, a processing
// instruction, a value in single quotes, an attribute of another element),
// is listed in problems.
#ifndef ZUN_AGENT_PROVIDER_MESSAGE_H
#define ZUN_AGENT_PROVIDER_MESSAGE_H

#include <string>
#include <vector>

namespace agentsim {

enum class MessageKind { Registration, Data, DataError, Event, EventError, Task, Unknown };

struct RegisteredGroup {
    std::string name;
    std::string ver;
};

struct TaskOutput {
    std::string value;
    bool hasInst = false;
    std::string inst;
};

using Row = std::vector<std::string>;

struct ProviderMessage {
    MessageKind kind = MessageKind::Unknown;
    std::string root;                     // name of the outermost element
    bool hasId = false;
    std::string id;                       // data and task responses
    std::string group;                    // name of the attrGroup
    bool hasSubnode = false;
    std::string subnode;                  // events
    std::string rc;                       // errors and task responses, as written
    std::vector<Row> rows;                // data responses and events
    std::string ver;                      // registration: protocol version
    bool threaded = false;                // registration
    std::vector<RegisteredGroup> groups;  // registration, in message order
    std::vector<TaskOutput> outputs;      // task responses
    std::vector<std::string> problems;
    // Read only once control bytes and bytes that are not UTF-8 were taken
    // as characters of their own: the protocol passes them unescaped, XML
    // does not allow them.
    bool beyondXml = false;
};

// False when text is not well-formed XML, even with control bytes and bytes
// that are not UTF-8 taken as characters; xmlError then says why and where.
bool parseProviderMessage(const std::string &text, ProviderMessage &msg, std::string &xmlError);

}  // namespace agentsim

#endif
