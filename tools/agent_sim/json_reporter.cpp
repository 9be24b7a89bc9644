#include "tools/agent_sim/json_reporter.h"

#include "tools/agent_sim/text_codec.h"

namespace agentsim {

namespace {

std::string jsonRows(const Rows &rows) {
    std::vector<std::string> out;
    for (const Row &r : rows) out.push_back(jsonStrings(r));
    return jsonArray(out);
}

void addSubnode(JsonObject &o, const ProviderMessage &m) {
    if (m.hasSubnode) o.str("subnode", m.subnode);
}

}  // namespace

void JsonReporter::line(const JsonObject &object) {
    std::string s = object.text();
    fwrite(s.data(), 1, s.size(), out_);
    fputc('\n', out_);
    fflush(out_);
}

void JsonReporter::addColumns(JsonObject &o, const std::string &group) const {
    auto named = style_.columns.find(group);
    if (named != style_.columns.end()) o.json("columns", jsonStrings(named->second));
}

JsonObject JsonReporter::messageObject(const ProviderMessage &m) const {
    JsonObject o;
    switch (m.kind) {
    case MessageKind::Registration: {
        std::vector<std::string> groups;
        for (const RegisteredGroup &g : m.groups)
            groups.push_back(JsonObject().str("name", g.name).json("ver", jsonNumberOrString(g.ver)).text());
        o.str("event", "registered").json("groups", jsonArray(groups));
        if (m.threaded) o.boolean("threaded", true);
        break;
    }
    case MessageKind::Data:
        o.str("event", "data").str("id", m.id).str("group", m.group);
        addColumns(o, m.group);
        o.json("rows", jsonRows(m.rows));
        break;
    case MessageKind::DataError:
        o.str("event", "error").str("id", m.id).str("group", m.group).json("rc", jsonNumberOrString(m.rc));
        break;
    case MessageKind::Event:
        o.str("event", "event").str("group", m.group);
        addSubnode(o, m);
        addColumns(o, m.group);
        o.json("rows", jsonRows(m.rows));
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
    if (raw_) o.str("raw", text);
    line(o);
}

void JsonReporter::event(const char *name, const std::string &text, bool) {
    line(JsonObject().str("event", name).str("text", text));
}

void JsonReporter::providerEnded(const ProviderEnd &end) {
    JsonObject o;
    o.str("event", "exit").num("status", end.status);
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
    if (exitStatus < 0)
        o.null("exit_status");
    else
        o.num("exit_status", exitStatus);
    line(o);
}

void JsonReporter::check(Verdict verdict, const std::string &name, const std::string &text) {
    static const char *const kVerdict[] = {"passed", "failed", "skipped"};
    line(JsonObject().str("event", "check").str("name", name).str("result", kVerdict[static_cast<int>(verdict)]).str(
        "text", text));
}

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
    if (!t.id.empty()) o.str("id", t.id);
    if (!t.group.empty()) o.str("group", t.group);
    line(o);
}

}  // namespace agentsim
