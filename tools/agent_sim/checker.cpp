/*
 * Judges the messages that come from a provider against what was asked of it. Requests are noted
 * first, through askedData, askedTask or sentText; received() then checks a message's form, its
 * place relative to the registration and, for answers, the request it belongs to. An id waits in
 * outstanding_ and goes to answered_ and answerOf_ once answered, while one asked for an
 * unregistered group is kept in unregistered_. Results go to the reporter as violations, timeouts,
 * warnings or hints, and expectAnswer compares a stored answer with an expected value.
 */
#include "tools/agent_sim/checker.h"

#include <cstdlib>

#include "tools/agent_sim/sent_request.h"

namespace agentsim {

namespace {

std::string quoted(const std::string &id) { return "\"" + id + "\""; }

}  // namespace

void Checker::violation(const std::string &text) {
    ++violations_;
    findings_.push_back(text);
    reporter_.violation(text);
}

void Checker::timeout(const std::string &text) {
    ++timeouts_;
    findings_.push_back(text);
    reporter_.timeout(text);
}

// Counted and reported, but kept out of findings_, which holds violations and timeouts.
void Checker::warning(const std::string &text) {
    ++warnings_;
    reporter_.warning(text);
}

// Advice beside a violation: stored and reported without raising a count.
void Checker::hint(const std::string &text) {
    hints_.push_back(text);
    reporter_.hint(text);
}

// Asking an id again forgets its earlier answer, so ask, answer, ask, answer on one id is not
// taken for a second answer. askedIds_ gets an entry at each call, repeats included.
void Checker::ask(const std::string &id, Kind kind, const std::string &group) {
    answered_.erase(id);
    unregistered_.erase(id);
    answerOf_.erase(id);
    outstanding_[id] = Asked{kind, group};
    askedIds_.push_back(id);
}

// Leaves answer untouched when it returns false. The value is the row count for an answer with
// rows, otherwise the return code read by atol, which gives 0 for text that does not start with a
// number.
bool Checker::answerFor(const std::string &id, ExpectArgs &answer) const {
    auto it = answerOf_.find(id);
    if (it == answerOf_.end()) return false;
    answer.id = id;
    answer.rows = it->second.hasRows;
    answer.value = it->second.hasRows ? static_cast<long>(it->second.rows) : atol(it->second.rc.c_str());
    return true;
}

// The group is looked up at the moment of asking; a registration that comes later does not turn
// the id into an outstanding one.
void Checker::askedData(const std::string &id, const std::string &group) {
    if (isRegisteredGroup(group)) {
        ask(id, Kind::Data, group);
    } else {
        outstanding_.erase(id);
        answered_.erase(id);
        unregistered_[id] = group;
    }
}

void Checker::askedTask(const std::string &id) { ask(id, Kind::Task, ""); }

void Checker::sentText(const std::string &text) {
    for (const SentRequest &r : readSentRequests(text)) {
        if (r.data)
            askedData(r.id, r.group);
        else
            askedTask(r.id);
    }
}

// Collects complaints first and issues them at the end, so the reporter gets the message, then its
// violations, then the hints that explain them.
void Checker::received(const ReceivedMessage &r) {
    using Outcome = ReceivedMessage::Outcome;
    std::vector<std::string> found;
    if (r.lineFeedInside) found.push_back("line feed inside a message");

    const ProviderMessage &msg = r.msg;
    bool wellFormed = r.outcome == Outcome::Read;
    // The first branch that fits names the fault. Outcomes without a complete message come first,
    // so the later branches can rely on msg.
    if (r.outcome == Outcome::Malformed) {
        found.push_back("malformed XML (" + r.reason + "): " + r.excerpt);
    } else if (r.outcome == Outcome::TooDeep) {
        found.push_back(r.reason + ": " + r.excerpt);
    } else if (r.outcome == Outcome::TooLarge) {
        found.push_back("a message of " + std::to_string(r.size) + " bytes " + r.reason + ": " + r.excerpt);
    } else if (!registered_ && msg.kind != MessageKind::Registration) {
        found.push_back("<" + msg.root + "> before the registration");
        // Keeps the message from answer(), so a request answered too early stays outstanding.
        wellFormed = false;
    } else if (registered_ && msg.kind == MessageKind::Registration) {
        found.push_back("second registration");
        wellFormed = false;
    } else if (msg.kind == MessageKind::Unknown) {
        found.push_back("unknown message <" + msg.root + ">");
        wellFormed = false;
    }
    const std::string &text = r.textKept ? r.text : r.excerpt;
    if (wellFormed) {
        reporter_.message(msg, text);
        if (r.byteOrderMark || r.leadingBlank)
            warning("<" + msg.root + "> begins with " + (r.byteOrderMark ? "a byte-order mark" : "a blank") +
                    ", which the provider library never writes; an agent may not read it");
        if (msg.beyondXml)
            warning("<" + msg.root + "> holds control bytes or bytes that are not UTF-8 (shown escaped); "
                    "the protocol lets them pass, a strictly XML-conformant agent would reject the message");
        // Problems of shape do not stop the processing below: the answer still closes its request.
        for (const std::string &p : msg.problems) found.push_back("<" + msg.root + ">: " + p);
        switch (msg.kind) {
        case MessageKind::Registration:
            registration(msg, found);
            break;
        case MessageKind::Data:
        case MessageKind::DataError:
            answer(msg, Kind::Data, found);
            break;
        case MessageKind::Task:
            answer(msg, Kind::Task, found);
            break;
        case MessageKind::Event:
        case MessageKind::EventError:
            if (!isRegisteredGroup(msg.group)) found.push_back("event for unregistered group " + quoted(msg.group));
            break;
        case MessageKind::Unknown:
            break;
        }
    } else {
        reporter_.unreadable(text);
    }
    for (const std::string &f : found) violation(f);
    for (const std::string &h : pendingHints_) hint(h);
    // Emptied so that the next message does not repeat them.
    pendingHints_.clear();
}

// With killed set, a message cut short is no violation, except one already over the size limit,
// which is reported either way.
void Checker::unfinished(const ReceivedMessage &r, bool killed) {
    if (r.outcome == ReceivedMessage::Outcome::TooLarge)
        violation("connection closed in the middle of a message of " + std::to_string(r.size) + " bytes, which " +
                  r.reason + ": " + r.excerpt);
    else if (!killed)
        violation("connection closed in the middle of a message: " + r.excerpt);
}

void Checker::registration(const ProviderMessage &msg, std::vector<std::string> &found) {
    // Set even if the version is wrong, so that later messages are not also reported as coming
    // before the registration.
    registered_ = true;
    if (msg.ver != "5") found.push_back("registration announces protocol version " + quoted(msg.ver) + ", expected 5");
    for (const RegisteredGroup &g : msg.groups) {
        // insert() reports false for a name already present, so groupList_ keeps the first entry
        // of a name and the order of announcement.
        if (groups_.insert(g.name).second)
            groupList_.push_back(g);
        else
            found.push_back("group " + quoted(g.name) + " registered twice");
    }
}

void Checker::answer(const ProviderMessage &msg, Kind kind, std::vector<std::string> &found) {
    if (!msg.hasId) return;  // already a problem of its shape
    const char *what = kind == Kind::Data ? "data response" : "task response";
    auto it = outstanding_.find(msg.id);
    if (it == outstanding_.end()) {
        // Looked up before answered_, so the unregistered group is named as the cause when both
        // would fit.
        auto unreg = unregistered_.find(msg.id);
        if (unreg != unregistered_.end())
            found.push_back(std::string(what) + " to request " + quoted(msg.id) + " for unregistered group " +
                            quoted(unreg->second));
        else if (answered_.count(msg.id))
            found.push_back("second answer to request " + quoted(msg.id));
        else
            found.push_back(std::string(what) + " with id " + quoted(msg.id) + ", which was never asked");
        if (kind == Kind::Data && startedIds_.count(msg.id))
            pendingHints_.push_back("the answer carries a request-started id: cp_SendData and cp_SendError take "
                                    "the data request's own id (cp_Request.requestID), not its requestStartedID");
        else if (answered_.count(msg.id))
            pendingHints_.push_back(std::string("one answer per request: ") +
                                    (kind == Kind::Data ? "cp_SendData or cp_SendError" : "cp_SendTaskRC") +
                                    " is called once for each request id");
        // An unmatched answer changes no stored answer and is not counted in answers_.
        return;
    }
    if (it->second.kind != kind)
        found.push_back(std::string(what) + " to " + (kind == Kind::Data ? "task" : "data") + " request " +
                        quoted(msg.id));
    else if (kind == Kind::Data && msg.group != it->second.group)
        found.push_back("data response to request " + quoted(msg.id) + " names group " + quoted(msg.group) +
                        ", asked for " + quoted(it->second.group));
    // A wrong kind or group closes the request as well, so another answer to the same id counts as
    // a second one. The iterator is used for the last time here.
    outstanding_.erase(it);
    answered_.insert(msg.id);
    Answer &a = answerOf_[msg.id];
    // False for data errors and task answers, where rc is the result that counts.
    a.hasRows = msg.kind == MessageKind::Data;
    a.rows = msg.rows.size();
    a.rc = msg.rc;
    ++answers_;
}

// A line of 0 or less leaves out the "line N: " prefix.
void Checker::expectAnswer(int line, const ExpectArgs &e) {
    std::string where = line > 0 ? "line " + std::to_string(line) + ": " : "";
    auto it = answerOf_.find(e.id);
    if (it == answerOf_.end()) {
        violation(where + "request " + quoted(e.id) + " has no answer");
        return;
    }
    const Answer &a = it->second;
    std::string want = std::to_string(e.value);
    // The branches exclude each other, so a call adds at most one violation. Expecting 3 rows and
    // finding 1 reads "was answered with 1 row, expected 3". Return codes are compared as text, so
    // "00" does not match 0.
    if (e.rows && !a.hasRows)
        violation(where + "request " + quoted(e.id) + " was answered with rc " + a.rc + ", expected " + want +
                  " rows");
    else if (e.rows && a.rows != static_cast<size_t>(e.value))
        violation(where + "request " + quoted(e.id) + " was answered with " + std::to_string(a.rows) +
                  (a.rows == 1 ? " row" : " rows") + ", expected " + want);
    else if (!e.rows && a.rc != want)
        violation(where + "request " + quoted(e.id) + " was answered " +
                  (a.hasRows ? "with rows" : "with rc " + a.rc) + ", expected rc " + want);
}

}  // namespace agentsim
