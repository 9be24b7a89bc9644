// The provider's side of the protocol as the agent sees it: registration
// first and once, well-formed messages, one answer per data or task request
// with an id that was asked and is still open, nothing for unregistered
// groups.  Every message received goes through here; findings go to the
// reporter and are counted.
#ifndef ZUN_AGENT_CHECKER_H
#define ZUN_AGENT_CHECKER_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/agent_sim/provider_message.h"
#include "tools/agent_sim/report.h"
#include "tools/agent_sim/script.h"

namespace agentsim {

class Checker {
public:
    explicit Checker(Reporter &reporter) : reporter_(reporter) {}

    // One message as read: the bytes up to and including ">", without the
    // line feed that ended it.
    void received(const ReceivedMessage &r);
    // What there was of a message when the connection ended in its middle;
    // after a kill only one past the size limit is still a fault.
    void unfinished(const ReceivedMessage &r, bool killed);

    // A data request was sent.  For a registered group the provider owes one
    // answer; for any other group it owes none and an answer is a fault.
    void askedData(const std::string &id, const std::string &group);
    void askedTask(const std::string &id);
    // Hand-written text was sent: requests in it may be answered, once.
    void sentText(const std::string &text);
    // A request-started id was sent (an answer must not carry it).
    void sentStart(const std::string &requestStartedId) { startedIds_.insert(requestStartedId); }
    // "expect ID rows|rc N": the answer to that request held that.
    void expectAnswer(int line, const ExpectArgs &expected);

    bool registered() const { return registered_; }
    bool isRegisteredGroup(const std::string &group) const { return groups_.count(group) != 0; }
    // The registered groups in the order of the registration.
    const std::vector<RegisteredGroup> &groups() const { return groupList_; }
    bool outstanding(const std::string &id) const { return outstanding_.count(id) != 0; }
    bool anyOutstanding() const { return !outstanding_.empty(); }
    // Answers received so far, data and task alike.
    int answers() const { return answers_; }

    void violation(const std::string &text);
    void timeout(const std::string &text);
    void warning(const std::string &text);
    // The likely cause of a finding; hints are no findings of their own.
    void hint(const std::string &text);
    int violations() const { return violations_; }
    int timeouts() const { return timeouts_; }
    int warnings() const { return warnings_; }
    // The texts of every violation and time-out, in order.
    const std::vector<std::string> &findings() const { return findings_; }
    const std::vector<std::string> &hints() const { return hints_; }
    // Every request id asked, in order, and what its answer held (false
    // while it has none).
    const std::vector<std::string> &askedIds() const { return askedIds_; }
    bool answerFor(const std::string &id, ExpectArgs &answer) const;

private:
    enum class Kind { Data, Task };
    struct Asked {
        Kind kind;
        std::string group;
    };
    // What an answer held, for "expect".
    struct Answer {
        bool hasRows = false;
        size_t rows = 0;
        std::string rc;
    };

    Reporter &reporter_;
    bool registered_ = false;
    std::set<std::string> groups_;
    std::vector<RegisteredGroup> groupList_;
    std::map<std::string, Asked> outstanding_;
    std::map<std::string, std::string> unregistered_;  // id -> group of a request owed nothing
    std::set<std::string> answered_;
    std::map<std::string, Answer> answerOf_;
    std::set<std::string> startedIds_;
    std::vector<std::string> askedIds_;
    int violations_ = 0;
    int timeouts_ = 0;
    int warnings_ = 0;
    int answers_ = 0;
    std::vector<std::string> findings_;
    std::vector<std::string> hints_;
    std::vector<std::string> pendingHints_;  // of the message being checked

    void ask(const std::string &id, Kind kind, const std::string &group);
    void registration(const ProviderMessage &msg, std::vector<std::string> &found);
    void answer(const ProviderMessage &msg, Kind kind, std::vector<std::string> &found);
};

}  // namespace agentsim

#endif
