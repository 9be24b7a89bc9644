// What the simulator prints, behind one interface: a reporter for people
// (readable, or with --raw the messages as received) and a reporter for
// programs (--json: one object per line; with --raw each message's object
// carries its text under "raw").  Sessions, the conformance check and the
// tap all report through it.
#ifndef ZUN_AGENT_REPORT_H
#define ZUN_AGENT_REPORT_H

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/agent_sim/provider_end.h"
#include "tools/agent_sim/provider_message.h"

namespace agentsim {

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

// Lines of the provider's own output that were not shown.
struct HeldBack {
    size_t lines = 0;
    std::string first, last;
};

// One message on the wire, as the tap saw it pass.
struct Traffic {
    bool toProvider = false;
    std::string time;  // the wall clock, HH:MM:SS.mmm
    std::string kind;  // the outermost element's name
    std::string id;    // the request id, when it has one
    std::string group;
};

enum class Verdict { Passed, Failed, Skipped };

class Reporter {
public:
    virtual ~Reporter() = default;

    // Whether messages are shown as received, so that their texts are kept.
    virtual bool keepsText() const { return false; }
    // A well-formed message of a known kind; text is the message as received.
    virtual void message(const ProviderMessage &msg, const std::string &text) = 0;
    // A message that will not be shown in readable form (malformed, unknown).
    virtual void unreadable(const std::string &text) = 0;
    void violation(const std::string &text) { event("violation", text, true); }
    void timeout(const std::string &text) { event("timeout", text, true); }
    // Something that is no fault of the protocol but worth knowing.
    void warning(const std::string &text) { event("warning", text, true); }
    // The likely cause of a finding, and the call to look at.
    void hint(const std::string &text) { event("hint", text, true); }
    // A text for the person at the terminal (interactive sessions).
    void note(const std::string &text) { event("note", text, false); }
    virtual void providerEnded(const ProviderEnd &end) = 0;
    virtual void heldBack(const HeldBack &held, const std::string &how) = 0;
    // The closing line: "result: ..." in readable form, a summary object in
    // JSON form.  exitStatus < 0: the provider's exit is not known.
    virtual void summary(int violations, int timeouts, int warnings, int exitStatus) = 0;

    // The conformance check: one line per check, then its summary.
    virtual void check(Verdict verdict, const std::string &name, const std::string &text) = 0;
    virtual void checks(int passed, int failed, int skipped) = 0;

    virtual void traffic(const Traffic &t) = 0;

protected:
    // {"event":EVENT,"text":..} in JSON; else "EVENT: text" when labelled,
    // or the text as it stands.
    virtual void event(const char *name, const std::string &text, bool labelled) = 0;
};

// --json or not, --raw or not.
std::unique_ptr<Reporter> makeReporter(bool json, bool raw, FILE *out, const TableStyle &style = TableStyle());

}  // namespace agentsim

#endif
