#include "tools/agent_sim/conformance.h"

#include <cstdio>
#include <memory>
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
    Script (*script)(const Context &);
    // Extra judgement beyond the findings; sets why on failure.
    bool (*judge)(const Outcome &, std::string &why);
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

ScriptCommand data(const std::string &group, const std::string &id = "") {
    return makeCommand("data", DataArgs{group, !id.empty(), id});
}
ScriptCommand start(const std::string &group) { return makeCommand("start", StartArgs{group, {}}); }
ScriptCommand stop(const std::string &group, bool shuttingDown = false) {
    return makeCommand("stop", StopArgs{group, shuttingDown});
}
ScriptCommand sleep(int ms) { return makeCommand("sleep", SleepArgs{ms}); }
ScriptCommand wait() { return makeCommand("wait"); }
ScriptCommand raw(const std::string &text) { return makeCommand("raw", TextArgs{text}); }
ScriptCommand chunks(const std::vector<std::string> &pieces, int ms) {
    return makeCommand("chunks", ChunksArgs{ms, pieces});
}

Script ending(Script s) {
    s.push_back(makeCommand("shutdown"));
    return s;
}

const std::string &first(const Context &c) { return c.groups.front().name; }

// The scripts of the checks, one function each, in the battery's order.

Script registrationOnly(const Context &) { return ending({}); }

Script dataForEachGroup(const Context &c) {
    Script s;
    for (const RegisteredGroup &g : c.groups) s.push_back(data(g.name));
    return ending(s);
}

Script requestSplitAtEveryByte(const Context &c) {
    // Ids of one length give requests of one length, so that the cuts
    // reach the last byte (a terminator split in two) too.
    Script s;
    size_t digits = std::to_string(dataRequest("split", first(c), "").size()).size() + 1;
    auto request = [&](size_t k) {
        std::string n = std::to_string(k);
        return dataRequest("split" + std::string(digits - n.size(), '0') + n, first(c), "");
    };
    for (size_t k = 1, size = request(0).size(); k < size; ++k) {
        std::string r = request(k);
        s.push_back(chunks({r.substr(0, k), r.substr(k)}, kSplitPauseMs));
        s.push_back(wait());
    }
    return ending(s);
}

Script severalRequestsInOneSegment(const Context &c) {
    std::string all;
    for (int i = 0; i < 3; ++i) all += dataRequest("seg" + std::to_string(i), c.groups[i % c.groups.size()].name, "");
    if (!c.task.empty()) all += taskRequest("seg-task", false, "", c.task);
    return ending({raw(all), wait()});
}

Script dataForUnregisteredGroup(const Context &c) {
    return ending({data(kNoSuchGroup), sleep(kQuietMs), data(first(c))});
}

Script startAndStopWithoutData(const Context &c) {
    Script s;
    for (const RegisteredGroup &g : c.groups) {
        s.push_back(start(g.name));
        s.push_back(stop(g.name));
    }
    s.push_back(sleep(kQuietMs));
    s.push_back(data(first(c)));
    return ending(s);
}

Script dataAfterStop(const Context &c) {
    const std::string &g = first(c);
    return ending({start(g), data(g), stop(g), data(g)});
}

Script idThatNeedsEscaping(const Context &c) { return ending({data(first(c), kEscapedId)}); }

Script taskAnsweredOnce(const Context &c) {
    if (c.task.empty()) return Script();
    return ending({makeCommand("task", TaskArgs{false, "", c.task})});
}

Script agentShuttingDown(const Context &c) {
    const std::string &g = first(c);
    return ending({start(g), stop(g, true)});
}

Script agentClosesMidSession(const Context &c) {
    const std::string &g = first(c);
    std::string half = dataRequest("gone", g, "").substr(0, kHalfRequest);
    return Script{start(g), data(g), raw(half), makeCommand("close")};
}

Script slowAgent(const Context &c) {
    Script s;
    for (int i = 0; i < 2; ++i) {
        std::string r = dataRequest("slow" + std::to_string(i), first(c), "");
        std::vector<std::string> pieces;
        for (size_t at = 0; at < r.size(); at += kSlowPiece) pieces.push_back(r.substr(at, kSlowPiece));
        s.push_back(chunks(pieces, kSlowPauseMs));
        s.push_back(wait());
        s.push_back(sleep(kSlowIdleMs));
    }
    return ending(s);
}

// The judgements beyond the findings.

bool nothingMore(const Outcome &, std::string &) { return true; }

bool someGroupRegistered(const Outcome &o, std::string &why) {
    if (!o.session.checker().groups().empty()) return true;
    why = "no group registered";
    return false;
}

// (A provider that ends by a signal of its own fails any check: crash().)
bool exitedWithoutSpinning(const Outcome &o, std::string &why) {
    if (o.passed()) return true;
    // A provider killed at the time limit shows how busy it was.
    char buf[64];
    snprintf(buf, sizeof buf, "; it used %.1f s of processor time", o.session.providerCpuSeconds());
    why = buf;
    return false;
}

// The battery, as documented: the name of each check, whether it judges the
// provider's exit, its script and its own judgement.
const Check kBattery[] = {
    {"registration: shape, protocol version 5, at least one group", false, registrationOnly, someGroupRegistered},
    {"a data request for each registered group is answered once", false, dataForEachGroup, nothingMore},
    {"a request split at every byte boundary is answered", false, requestSplitAtEveryByte, nothingMore},
    {"several requests in one segment are each answered", false, severalRequestsInOneSegment, nothingMore},
    {"a data request for an unregistered group gets no answer", false, dataForUnregisteredGroup, nothingMore},
    {"request-started and request-stopped without data get no answer", false, startAndStopWithoutData,
     nothingMore},
    {"a data request after its request-stopped is answered", false, dataAfterStop, nothingMore},
    {"an id that needs escaping comes back as sent", false, idThatNeedsEscaping, nothingMore},
    {"a task request is answered once, its output well-formed", false, taskAnsweredOnce, nothingMore},
    {"the agent shutting down: stopped with shuttingDown, then shutdown, the provider exits", true,
     agentShuttingDown, nothingMore},
    {"the agent closes the connection mid-session: the provider exits without spinning", true,
     agentClosesMidSession, exitedWithoutSpinning},
    {"a slow agent: requests trickle in, pauses between them", false, slowAgent, nothingMore},
};

std::string evidence(const Outcome &outcome, const std::string &why) {
    std::string e;
    std::vector<std::string> f = outcome.findings();
    for (size_t i = 0; i < f.size() && i < 3; ++i) e += (i ? "; " : "") + f[i];
    if (f.size() > 3) e += "; and " + std::to_string(f.size() - 3) + " more";
    if (!why.empty()) e += (e.empty() || why[0] == ';' ? "" : "; ") + why;
    for (const std::string &h : outcome.session.checker().hints()) e += "; hint: " + h;
    const HeldBack &held = outcome.session.heldBack();
    if (held.lines > 0) e += "; " + std::to_string(held.lines) + " lines of the provider's output held back";
    return e;
}

// A provider that ended by a signal we did not send crashed in the check.
std::string crash(const Session &session) {
    const ProviderEnd &end = session.providerEnd();
    if (!session.providerExited() || end.signal == 0 || end.killedByUs) return "";
    return "the provider crashed: " + endText(end);
}

}  // namespace

int runConformance(const Options &options, Reporter &out, Recorder &recorder) {
    FILE *quiet = fopen("/dev/null", "we");
    if (quiet == nullptr) return kExitUsage;
    std::unique_ptr<Reporter> sessionReporter = makeReporter(false, false, quiet);
    Context context;
    context.task = options.task;
    int passed = 0, failed = 0, skipped = 0;
    std::string notRun;
    for (const Check &check : kBattery) {
        bool firstCheck = passed + failed == 0;
        if (context.groups.empty() && !firstCheck) {
            notRun += (notRun.empty() ? "" : "; ") + std::string(check.name);
            ++failed;
            continue;
        }
        Script script = check.script(context);
        if (script.empty()) {
            out.check(Verdict::Skipped, check.name, "give a task command with --task");
            ++skipped;
            continue;
        }
        Session session(options, *sessionReporter);
        if (!check.judgesExit) session.leaveExitUnjudged();
        recorder.section("check: " + std::string(check.name));
        session.record(&recorder);
        int status = session.run(script);
        recorder.endSection(session.checker());
        if (status == kExitUsage) {
            fclose(quiet);
            return kExitUsage;
        }
        if (firstCheck) context.groups = session.checker().groups();
        std::string why;
        Outcome outcome{session, firstCheck};
        bool ok = outcome.passed();
        ok = check.judge(outcome, why) && ok;
        std::string crashed = crash(session);
        if (!crashed.empty()) {
            ok = false;
            why += (why.empty() ? "" : "; ") + crashed;
        }
        std::string text = ok ? "" : evidence(outcome, why);
        if (ok && firstCheck) text = std::to_string(context.groups.size()) + " groups";
        out.check(ok ? Verdict::Passed : Verdict::Failed, check.name, text);
        ++(ok ? passed : failed);
    }
    if (!notRun.empty())
        out.check(Verdict::Failed, "not run, for no group was registered", notRun);
    fclose(quiet);
    out.checks(passed, failed, skipped);
    return failed ? kExitViolation : kExitOk;
}

}  // namespace agentsim
