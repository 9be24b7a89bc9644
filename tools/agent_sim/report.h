// What the simulator prints: a readable form by default, the messages as
// received with --raw, or one JSON object per line with --json (with --raw
// as well, each message's object carries its text under "raw").
#ifndef ZUN_AGENT_REPORT_H
#define ZUN_AGENT_REPORT_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/agent_sim/provider_message.h"

namespace agentsim {

enum class OutputMode { Human, Raw, Json, JsonRaw };

// How tables look: the column names of each group (shown as a header and,
// in JSON, as "columns"), and the width a readable table must fit (0: any).
struct TableStyle {
    std::map<std::string, std::vector<std::string>> columns;
    int width = 0;
};

// Reads a column-names file: one line per group, "GROUP NAME1 NAME2 ...",
// words as in scripts.  False with "line N: reason" or a read error.
bool readColumns(const std::string &path, std::map<std::string, std::vector<std::string>> &columns,
                 std::string &error);

class Reporter {
public:
    Reporter(OutputMode mode, FILE *out, TableStyle style = TableStyle())
        : mode_(mode), out_(out), style_(style) {}

    // Whether messages are shown as received, so that their texts are kept.
    bool keepsText() const { return mode_ == OutputMode::Raw || mode_ == OutputMode::JsonRaw; }
    // A well-formed message of a known kind; text is the message as received.
    void message(const ProviderMessage &msg, const std::string &text);
    // A message that will not be shown in readable form (malformed, unknown).
    void unreadable(const std::string &text);
    void violation(const std::string &text);
    void timeout(const std::string &text);
    // Something that is no fault of the protocol but worth knowing.
    void warning(const std::string &text);
    void exitStatus(int status);
    // The closing line: "result: ..." in readable form, a summary object in
    // JSON form.  exitStatus < 0: the provider's exit is not known.
    void summary(int violations, int timeouts, int warnings, int exitStatus);
    // A text for the person at the terminal (interactive sessions).
    void note(const std::string &text);

private:
    OutputMode mode_;
    FILE *out_;
    TableStyle style_;

    bool json() const { return mode_ == OutputMode::Json || mode_ == OutputMode::JsonRaw; }
    void line(const std::string &text);
    // {"event":EVENT,"text":..} in JSON; else "EVENT: text" when labelled,
    // or the text as it stands.
    void textEvent(const char *event, const std::string &text, bool labelled);
    void jsonLine(const std::string &body, const std::string *raw);
    void table(const std::string &group, const Rows &rows);
    // Rows too wide for the width: one value to a line, under its name.
    void records(const std::vector<std::string> &names, const std::vector<Row> &rows);
    std::string jsonColumns(const std::string &group) const;
};

// A text on one line, with control bytes shown as escapes.
std::string visible(const std::string &text);

}  // namespace agentsim

#endif
