#include "tools/agent_sim/conformance.h"

#include <functional>
#include <string>
#include <vector>

#include "tools/agent_sim/report.h"
#include "tools/agent_sim/requests.h"
#include "tools/agent_sim/session.h"
#include "tools/agent_sim/text_codec.h"

namespace agentsim {

namespace {

using Script = std::vector<ScriptCommand>;

// What a check's session left, for its own judgement.  Only the
// registration check judges what came before the script.
struct Outcome {
    const Session &session;
    bool withRegistration;
    std::vector<std::string> findings() const {
        const std::vector<std::string> &all = session.checker().findings();
        return std::vector<std::string>(all.begin() + (withRegistration ? 0 : session.findingsAtStart()), all.end());
    }
    bool passed() const { return findings().empty(); }
};

// What the checks are played with.
struct Context {
    std::vector<RegisteredGroup> groups;
    std::string task;  // a task command the provider answers; empty: none
};

struct Check {
    const char *name;
    bool judgesExit;  // the provider's exit after the script is part of it
    // The session's script; none: the check does not apply.
    std::function<Script(const Context &)> script;
    // Extra judgement beyond the findings; sets why on failure.
    std::function<bool(const Outcome &, std::string &why)> judge;
};

// An id that needs escaping on the way to the provider and comes back as it
// stands: the provider writes ids unescaped, so only characters that stay
// well-formed in a double-quoted value are used.
const char kEscapedId[] = "a>b'c d";
const char kNoSuchGroup[] = "No_Such_Group_Here";
const int kSplitPauseMs = 5;
// How long a provider is given to send what it must not send.
const int kQuietMs = 300;
// The first bytes of a request that the closing agent still sends.
const size_t kHalfRequest = 10;
const int kSlowPauseMs = 20;
const int kSlowIdleMs = 300;
const size_t kSlowPiece = 3;

ScriptCommand command(CommandKind kind) {
    ScriptCommand c;
    c.kind = kind;
    return c;
}

ScriptCommand data(const std::string &group, const std::string &id = "") {
    ScriptCommand c = command(CommandKind::Data);
    c.group = group;
    c.hasId = !id.empty();
    c.id = id;
    return c;
}

ScriptCommand startOrStop(CommandKind kind, const std::string &group, bool shuttingDown = false) {
    ScriptCommand c = command(kind);
    c.group = group;
    c.shuttingDown = shuttingDown;
    return c;
}

ScriptCommand pause(CommandKind kind, int ms) {
    ScriptCommand c = command(kind);
    c.ms = ms;
    return c;
}

ScriptCommand raw(const std::string &text) {
    ScriptCommand c = command(CommandKind::Raw);
    c.text = text;
    return c;
}

ScriptCommand chunks(const std::vector<std::string> &pieces, int ms) {
    ScriptCommand c = pause(CommandKind::Chunks, ms);
    c.chunks = pieces;
    return c;
}

Script ending(Script s) {
    s.push_back(command(CommandKind::Shutdown));
    return s;
}

const std::string &first(const Context &c) { return c.groups.front().name; }

// A provider that had to be killed is explained by its findings already.
bool exitedBySelf(const Outcome &o, std::string &why) {
    if (!o.passed() || !o.session.providerExited() || o.session.providerStatus() < 128) return true;
    why = "the provider died of signal " + std::to_string(o.session.providerStatus() - 128);
    return false;
}

std::vector<Check> battery() {
    auto none = [](const Outcome &, std::string &) { return true; };
    return {
        {"registration: shape, protocol version 5, at least one group", false,
         [](const Context &) { return ending({}); },
         [](const Outcome &o, std::string &why) {
             if (!o.session.checker().groups().empty()) return true;
             why = "no group registered";
             return false;
         }},
        {"a data request for each registered group is answered once", false,
         [](const Context &c) {
             Script s;
             for (const RegisteredGroup &g : c.groups) s.push_back(data(g.name));
             return ending(s);
         },
         none},
        {"a request split at every byte boundary is answered", false,
         [](const Context &c) {
             // Ids of one length give requests of one length, so that the
             // cuts reach the last byte (a terminator split in two) too.
             Script s;
             size_t digits = std::to_string(dataRequest("split", first(c), "").size()).size() + 1;
             auto request = [&](size_t k) {
                 std::string n = std::to_string(k);
                 return dataRequest("split" + std::string(digits - n.size(), '0') + n, first(c), "");
             };
             for (size_t k = 1, size = request(0).size(); k < size; ++k) {
                 std::string r = request(k);
                 s.push_back(chunks({r.substr(0, k), r.substr(k)}, kSplitPauseMs));
                 s.push_back(command(CommandKind::Wait));
             }
             return ending(s);
         },
         none},
        {"several requests in one segment are each answered", false,
         [](const Context &c) {
             std::string all;
             for (int i = 0; i < 3; ++i)
                 all += dataRequest("seg" + std::to_string(i), c.groups[i % c.groups.size()].name, "");
             if (!c.task.empty()) all += taskRequest("seg-task", false, "", c.task);
             return ending({raw(all), command(CommandKind::Wait)});
         },
         none},
        {"a data request for an unregistered group gets no answer", false,
         [](const Context &c) {
             return ending({data(kNoSuchGroup), pause(CommandKind::Sleep, kQuietMs), data(first(c))});
         },
         none},
        {"request-started and request-stopped without data get no answer", false,
         [](const Context &c) {
             Script s;
             for (const RegisteredGroup &g : c.groups) {
                 s.push_back(startOrStop(CommandKind::Start, g.name));
                 s.push_back(startOrStop(CommandKind::Stop, g.name));
             }
             s.push_back(pause(CommandKind::Sleep, kQuietMs));
             s.push_back(data(first(c)));
             return ending(s);
         },
         none},
        {"a data request after its request-stopped is answered", false,
         [](const Context &c) {
             const std::string &g = first(c);
             return ending({startOrStop(CommandKind::Start, g), data(g), startOrStop(CommandKind::Stop, g), data(g)});
         },
         none},
        {"an id that needs escaping comes back as sent", false,
         [](const Context &c) { return ending({data(first(c), kEscapedId)}); },
         none},
        {"a task request is answered once, its output well-formed", false,
         [](const Context &c) {
             if (c.task.empty()) return Script();
             ScriptCommand t = command(CommandKind::Task);
             t.command = c.task;
             return ending({t});
         },
         none},
        {"the agent shutting down: stopped with shuttingDown, then shutdown, the provider exits", true,
         [](const Context &c) {
             const std::string &g = first(c);
             return ending({startOrStop(CommandKind::Start, g), startOrStop(CommandKind::Stop, g, true)});
         },
         exitedBySelf},
        {"the agent closes the connection mid-session: the provider exits without spinning", true,
         [](const Context &c) {
             const std::string &g = first(c);
             std::string half = dataRequest("gone", g, "").substr(0, kHalfRequest);
             return Script{startOrStop(CommandKind::Start, g), data(g), raw(half), command(CommandKind::Close)};
         },
         [](const Outcome &o, std::string &why) {
             // A provider killed at the time limit shows how busy it was.
             if (o.passed()) return exitedBySelf(o, why);
             char buf[64];
             snprintf(buf, sizeof buf, "; it used %.1f s of processor time", o.session.providerCpuSeconds());
             why = buf;
             return false;
         }},
        {"a slow agent: requests trickle in, pauses between them", false,
         [](const Context &c) {
             Script s;
             for (int i = 0; i < 2; ++i) {
                 std::string r = dataRequest("slow" + std::to_string(i), first(c), "");
                 std::vector<std::string> pieces;
                 for (size_t at = 0; at < r.size(); at += kSlowPiece) pieces.push_back(r.substr(at, kSlowPiece));
                 s.push_back(chunks(pieces, kSlowPauseMs));
                 s.push_back(command(CommandKind::Wait));
                 s.push_back(pause(CommandKind::Sleep, kSlowIdleMs));
             }
             return ending(s);
         },
         none},
    };
}

std::string evidence(const Outcome &outcome, const std::string &why) {
    std::string e;
    std::vector<std::string> f = outcome.findings();
    for (size_t i = 0; i < f.size() && i < 3; ++i) e += (i ? "; " : "") + f[i];
    if (f.size() > 3) e += "; and " + std::to_string(f.size() - 3) + " more";
    if (!why.empty()) e += (e.empty() || why[0] == ';' ? "" : "; ") + why;
    return e;
}

// verdict: "passed", "FAILED" or "skipped".
void printLine(FILE *out, bool json, const char *verdict, const std::string &name, const std::string &text) {
    if (json)
        fprintf(out, "{\"event\":\"check\",\"name\":%s,\"result\":\"%s\",\"text\":%s}\n",
                jsonString(name).c_str(), verdict[0] == 'F' ? "failed" : verdict, jsonString(text).c_str());
    else
        fprintf(out, "%-7s %s%s%s\n", verdict, name.c_str(), text.empty() ? "" : ": ", visible(text).c_str());
    fflush(out);
}

}  // namespace

int runConformance(const Options &options, FILE *out) {
    FILE *quiet = fopen("/dev/null", "we");
    if (quiet == nullptr) return kExitUsage;
    Context context;
    context.task = options.task;
    int passed = 0, failed = 0, skipped = 0;
    for (const Check &check : battery()) {
        bool firstCheck = passed + failed == 0;
        if (context.groups.empty() && !firstCheck) {
            printLine(out, options.json, "FAILED", check.name, "not run: no groups registered");
            ++failed;
            continue;
        }
        Script script = check.script(context);
        if (script.empty()) {
            printLine(out, options.json, "skipped", check.name, "give a task command with --task");
            ++skipped;
            continue;
        }
        Reporter reporter(OutputMode::Human, quiet);
        Session session(options, reporter);
        if (!check.judgesExit) session.leaveExitUnjudged();
        if (session.run(script) == kExitUsage) {
            fclose(quiet);
            return kExitUsage;
        }
        if (firstCheck) context.groups = session.checker().groups();
        std::string why;
        Outcome outcome{session, firstCheck};
        bool ok = outcome.passed();
        ok = check.judge(outcome, why) && ok;
        std::string text = ok ? "" : evidence(outcome, why);
        if (ok && firstCheck) text = std::to_string(context.groups.size()) + " groups";
        printLine(out, options.json, ok ? "passed" : "FAILED", check.name, text);
        ++(ok ? passed : failed);
    }
    fclose(quiet);
    if (options.json)
        fprintf(out, "{\"event\":\"summary\",\"result\":\"%s\",\"passed\":%d,\"failed\":%d,\"skipped\":%d}\n",
                failed ? "failed" : "ok", passed, failed, skipped);
    else
        fprintf(out, "conformance: %d of %d checks passed%s\n", passed, passed + failed,
                skipped ? (", " + std::to_string(skipped) + " skipped").c_str() : "");
    return failed ? kExitViolation : kExitOk;
}

}  // namespace agentsim
