// The reporter for people: each message in a readable form (tables for
// rows, cut to the width), findings as "violation: ..." lines.  The raw
// variant prints each message as it was received instead.
#ifndef ZUN_AGENT_TEXT_REPORTER_H
#define ZUN_AGENT_TEXT_REPORTER_H

#include "tools/agent_sim/report.h"

namespace agentsim {

class TextReporter : public Reporter {
public:
    TextReporter(FILE *out, const TableStyle &style) : out_(out), style_(style) {}

    void message(const ProviderMessage &msg, const std::string &text) override;
    void unreadable(const std::string &) override {}
    void providerEnded(const ProviderEnd &end) override;
    void heldBack(const HeldBack &held, const std::string &how) override;
    void summary(int violations, int timeouts, int warnings, int exitStatus) override;
    void check(Verdict verdict, const std::string &name, const std::string &text) override;
    void checks(int passed, int failed, int skipped) override;
    void traffic(const Traffic &t) override;

protected:
    void event(const char *name, const std::string &text, bool labelled) override;
    void line(const std::string &text);

private:
    FILE *out_;
    TableStyle style_;

    void table(const std::string &group, const Rows &rows);
    // Rows too wide for the width: one value to a line, under its name.
    void records(const std::vector<std::string> &names, const Rows &rows);
};

class RawTextReporter : public TextReporter {
public:
    using TextReporter::TextReporter;
    bool keepsText() const override { return true; }
    void message(const ProviderMessage &, const std::string &text) override { line(text); }
    // The violation that follows says what is wrong; raw output still shows it.
    void unreadable(const std::string &text) override { line(text); }
};

}  // namespace agentsim

#endif
