// Reads one message from the provider with libexpat, as its bytes arrive,
// and takes it apart into what the agent needs: the registration's groups, a
// data response's rows or error code, an event, a task response's output
// lines.  Anything that is well-formed but does not have the shape of a
// provider message, or uses what a provider never writes (a declaration, a
// comment, a processing instruction, a value in single quotes, an attribute
// of another element), is listed in problems.  Nothing is kept of the
// message but what it holds: reading takes time linear in its size and a
// stack that does not grow with its nesting.
#ifndef ZUN_AGENT_PROVIDER_MESSAGE_H
#define ZUN_AGENT_PROVIDER_MESSAGE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/agent_sim/rows.h"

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

struct ProviderMessage {
    MessageKind kind = MessageKind::Unknown;
    std::string root;                     // name of the outermost element
    bool hasId = false;
    std::string id;                       // data and task responses
    std::string group;                    // name of the attrGroup
    bool hasSubnode = false;
    std::string subnode;                  // events
    std::string rc;                       // errors and task responses, as written
    Rows rows;                            // data responses and events
    std::string ver;                      // registration: protocol version
    bool threaded = false;                // registration
    std::vector<RegisteredGroup> groups;  // registration, in message order
    std::vector<TaskOutput> outputs;      // task responses
    std::vector<std::string> problems;    // the first few, then a count of the rest
    // It holds control bytes or bytes that are not UTF-8: the protocol
    // passes them unescaped, XML does not allow them.  Each such byte is
    // read as a character of its own and given back as the byte it was.
    bool beyondXml = false;
};

// Elements nested deeper than this end the reading of a message; a provider
// message is five deep.
constexpr size_t kMaxNesting = 64;

// One message and what was seen of its bytes.
struct ReceivedMessage {
    enum class Outcome { Read, Malformed, TooDeep, TooLarge };
    Outcome outcome = Outcome::Read;
    ProviderMessage msg;       // Read: the message
    std::string reason;        // Malformed, TooDeep: why, and at which byte; TooLarge: why
    uint64_t size = 0;         // bytes, without the line feed that ended it
    std::string excerpt;       // its first bytes, "..." when there are more
    bool textKept = false;     // text holds all of it (kept when asked, up to 256 MiB)
    std::string text;
    bool lineFeedInside = false;
    bool leadingBlank = false;   // Read: blank before the first element
    bool byteOrderMark = false;  // Read: begins with the UTF-8 byte-order mark
};

// Reads one message fed in any number of pieces.  A byte-order mark at the
// start is passed over (and noted) so that the message is still read.
class MessageParser {
public:
    explicit MessageParser(bool keepText = false);
    ~MessageParser();
    MessageParser(const MessageParser &) = delete;
    MessageParser &operator=(const MessageParser &) = delete;

    void feed(const char *data, size_t n);
    uint64_t size() const;
    // Stops keeping the text and reading (a message past the size limit).
    void giveUp();
    // After the last piece: the message as read.
    ReceivedMessage finish();

    struct State;  // opaque: the parser's event handlers work on it

private:
    std::unique_ptr<State> s_;
};

// One whole message.  False when text is not well-formed XML (even with
// control bytes and bytes that are not UTF-8 taken as characters) or nested
// too deep; xmlError then says why and where.
bool parseProviderMessage(const std::string &text, ProviderMessage &msg, std::string &xmlError);

}  // namespace agentsim

#endif
