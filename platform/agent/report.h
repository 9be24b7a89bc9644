// What the simulator prints: a readable form by default, the messages as
// received with --raw, or one JSON object per line with --json (with --raw
// as well, each message's object carries its text under "raw").
#ifndef ZUN_AGENT_REPORT_H
#define ZUN_AGENT_REPORT_H

#include <cstdio>
#include <string>

#include "platform/agent/provider_message.h"

namespace agentsim {

enum class OutputMode { Human, Raw, Json, JsonRaw };

class Reporter {
public:
    Reporter(OutputMode mode, FILE *out) : mode_(mode), out_(out) {}

    // A well-formed message of a known kind; text is the message as received.
    void message(const ProviderMessage &msg, const std::string &text);
    // A message that will not be shown in readable form (malformed, unknown).
    void unreadable(const std::string &text);
    void violation(const std::string &text);
    void timeout(const std::string &text);
    void exitStatus(int status);
    // The closing line of the readable form; nothing in JSON form.
    void summary(int violations, int timeouts);

private:
    OutputMode mode_;
    FILE *out_;

    bool json() const { return mode_ == OutputMode::Json || mode_ == OutputMode::JsonRaw; }
    void line(const std::string &text);
    void jsonLine(const std::string &body, const std::string *raw);
    void table(const std::vector<Row> &rows);
};

// A text on one line, with control bytes shown as escapes.
std::string visible(const std::string &text);

}  // namespace agentsim

#endif
