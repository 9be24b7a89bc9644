// The reporter for programs: one JSON object per line, each with its
// "event"; with --raw, a message's object carries its text under "raw".
#ifndef ZUN_AGENT_JSON_REPORTER_H
#define ZUN_AGENT_JSON_REPORTER_H

#include "tools/agent_sim/json_writer.h"
#include "tools/agent_sim/report.h"

namespace agentsim {

class JsonReporter : public Reporter {
public:
    JsonReporter(FILE *out, const TableStyle &style, bool raw) : out_(out), style_(style), raw_(raw) {}

    // A message is one object; one that is not shown readably has none
    // (the violation that follows says what is wrong).
    bool keepsText() const override { return raw_; }
    void message(const ProviderMessage &msg, const std::string &text) override;
    void unreadable(const std::string &) override {}
    void traffic(const Traffic &t) override;
    void providerEnded(const ProviderEnd &end) override;
    void heldBack(const HeldBack &held, const std::string &how) override;
    void summary(int violations, int timeouts, int warnings, int exitStatus) override;
    // The conformance check's lines are objects of event "check".
    void check(Verdict verdict, const std::string &name, const std::string &text) override;
    void checks(int passed, int failed, int skipped) override;

protected:
    void event(const char *name, const std::string &text, bool labelled) override;

private:
    FILE *out_;
    TableStyle style_;
    bool raw_;

    void line(const JsonObject &object);
    // The object of a message: its event, what the kind holds, "raw".
    JsonObject messageObject(const ProviderMessage &m) const;
    void addColumns(JsonObject &o, const std::string &group) const;
};

}  // namespace agentsim

#endif
