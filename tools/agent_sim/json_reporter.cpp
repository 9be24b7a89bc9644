/*
 * Turns each report into one JSON object on a line of its own and flushes it. Most methods build a
 * JsonObject and hand it to line(), which adds the line feed. A message with rows goes another
 * way: message() writes the fields so far, lets writeRows() stream the rows, then closes the
 * object by hand. On that path the undecodable flag travels from the object through the rows and
 * the raw text, because it is written last.
 */
#include "tools/agent_sim/json_reporter.h"

#include "tools/agent_sim/text_codec.h"

namespace agentsim {

namespace {

// The rows straight to out, one row at a time: a large answer is never
// held a second time as JSON.
void writeRows(FILE *out, const Rows &rows, bool &undecodable) {
    fputc('[', out);
    std::string row;
    for (size_t r = 0; r < rows.size(); ++r) {
        // The assignment also empties the buffer left from the row before. Rows (a,b) and (c) go
        // out as ["a","b"] and then ,["c"]; a row without values gives [].
        row = r > 0 ? ",[" : "[";
        bool first = true;
        rows.eachValue(r, [&](const char *v, size_t n) {
            if (!first) row += ',';
            // One flag serves all values of all rows, since the caller can write it only behind
            // the last row.
            row += jsonString(std::string(v, n), &undecodable);
            first = false;
        });
        row += ']';
        fwrite(row.data(), 1, row.size(), out);
    }
    fputc(']', out);
}

// The error kinds carry an rc in place of rows, so they take the plain path in message().
bool hasRows(const ProviderMessage &m) { return m.kind == MessageKind::Data || m.kind == MessageKind::Event; }

// The presence flag decides, not the text: an empty subnode is still written, as "".
void addSubnode(JsonObject &o, const ProviderMessage &m) {
    if (m.hasSubnode) o.str("subnode", m.subnode);
}

}  // namespace

// The flush lets a program reading from a pipe see each object as soon as it is complete.
void JsonReporter::line(const JsonObject &object) {
    std::string s = object.text();
    fwrite(s.data(), 1, s.size(), out_);
    fputc('\n', out_);
    fflush(out_);
}

void JsonReporter::addColumns(JsonObject &o, const std::string &group) const {
    auto named = style_.columns.find(group);
    // A group the columns file does not name gets no "columns" field at all.
    if (named == style_.columns.end()) return;
    bool undecodable = false;
    std::string names = jsonStrings(named->second, &undecodable);
    o.json("columns", names, undecodable);
}

// Builds the fields that stand before the rows. Data and Event must put at least one field here,
// because message() continues the object with a comma.
JsonObject JsonReporter::messageObject(const ProviderMessage &m) const {
    JsonObject o;
    switch (m.kind) {
    case MessageKind::Registration: {
        std::vector<std::string> groups;
        // Each group becomes finished JSON text first, such as {"name":"g","ver":3}; jsonArray()
        // only joins such texts and quotes nothing.
        for (const RegisteredGroup &g : m.groups)
            groups.push_back(JsonObject().str("name", g.name).json("ver", jsonNumberOrString(g.ver)).text());
        o.str("event", "registered").json("groups", jsonArray(groups));
        if (m.threaded) o.boolean("threaded", true);
        break;
    }
    case MessageKind::Data:
        o.str("event", "data").str("id", m.id).str("group", m.group);
        addColumns(o, m.group);
        break;
    case MessageKind::DataError:
        o.str("event", "error").str("id", m.id).str("group", m.group).json("rc", jsonNumberOrString(m.rc));
        break;
    case MessageKind::Event:
        o.str("event", "event").str("group", m.group);
        addSubnode(o, m);
        addColumns(o, m.group);
        break;
    case MessageKind::EventError:
        o.str("event", "event_error").str("group", m.group);
        addSubnode(o, m);
        o.json("rc", jsonNumberOrString(m.rc));
        break;
    case MessageKind::Task: {
        std::vector<std::string> outputs;
        for (const TaskOutput &t : m.outputs) {
            JsonObject out;
            out.str("value", t.value);
            if (t.hasInst) out.str("inst", t.inst);
            outputs.push_back(out.text());
        }
        o.str("event", "task").str("id", m.id).json("rc", jsonNumberOrString(m.rc)).json("outputs",
                                                                                     jsonArray(outputs));
        break;
    }
    case MessageKind::Unknown:
        break;
    }
    return o;
}

void JsonReporter::message(const ProviderMessage &m, const std::string &text) {
    JsonObject o = messageObject(m);
    if (!hasRows(m)) {
        if (raw_) o.str("raw", text);
        line(o);
        return;
    }
    // The object is left open here, for example {"event":"data","id":"1","group":"g","rows": and
    // the rows follow directly.
    std::string head = o.open() + ",\"rows\":";
    fwrite(head.data(), 1, head.size(), out_);
    // Starts from the flag of the fields already written: text(), which would have added it, is
    // not called on this path.
    bool undecodable = o.undecodable();
    writeRows(out_, m.rows, undecodable);
    // The raw text has to be quoted before the next line tests the flag, as quoting it may be what
    // sets it.
    std::string tail = raw_ ? ",\"raw\":" + jsonString(text, &undecodable) : "";
    tail += undecodable ? ",\"undecodable\":true}\n" : "}\n";
    fwrite(tail.data(), 1, tail.size(), out_);
    fflush(out_);
}

void JsonReporter::event(const char *name, const std::string &text, bool) {
    line(JsonObject().str("event", name).str("text", text));
}

void JsonReporter::providerEnded(const ProviderEnd &end) {
    JsonObject o;
    o.str("event", "exit").num("status", end.status);
    // A signal of 0 means that none ended the provider; both signal fields are then left out.
    if (end.signal != 0) o.str("signal", signalName(end.signal)).boolean("core_dumped", end.coreDumped);
    line(o);
}

void JsonReporter::heldBack(const HeldBack &held, const std::string &how) {
    line(JsonObject()
             .str("event", "provider_output")
             .num("held_back", static_cast<long long>(held.lines))
             .str("first", held.first)
             .str("last", held.last)
             .str("text", how));
}

void JsonReporter::summary(int violations, int timeouts, int warnings, int exitStatus) {
    JsonObject o;
    o.str("event", "summary")
        .str("result", violations > 0 ? "violation" : timeouts > 0 ? "timeout" : "ok")
        .num("violations", violations)
        .num("timeouts", timeouts)
        .num("warnings", warnings);
    // A negative status stands for no status to report; the key stays, with null, so that readers
    // find it in every summary.
    if (exitStatus < 0)
        o.null("exit_status");
    else
        o.num("exit_status", exitStatus);
    line(o);
}

void JsonReporter::check(Verdict verdict, const std::string &name, const std::string &text) {
    // Indexed by the numeric value of the verdict, so the order here must follow that of the
    // enumerators, and a new one needs an entry.
    static const char *const kVerdict[] = {"passed", "failed", "skipped"};
    line(JsonObject().str("event", "check").str("name", name).str("result", kVerdict[static_cast<int>(verdict)]).str(
        "text", text));
}

// Shares the event name "summary" with summary() but has other counts. Skipped checks do not make
// the result "failed".
void JsonReporter::checks(int passed, int failed, int skipped) {
    line(JsonObject()
             .str("event", "summary")
             .str("result", failed ? "failed" : "ok")
             .num("passed", passed)
             .num("failed", failed)
             .num("skipped", skipped));
}

void JsonReporter::traffic(const Traffic &t) {
    JsonObject o;
    o.str("event", "traffic").str("from", t.toProvider ? "agent" : "provider").str("time", t.time).str("kind", t.kind);
    // An empty id or group is left out, not written as "".
    if (!t.id.empty()) o.str("id", t.id);
    if (!t.group.empty()) o.str("group", t.group);
    line(o);
}

}  // namespace agentsim
