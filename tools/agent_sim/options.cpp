/*
 * Turns the command line into Options and holds the usage and help texts. parseOptions() walks the
 * words up to "--" and gives each to takeOption(), which looks it up in three tables: flags, free
 * texts and checked values. What follows "--" is the provider's command. Values are stored as they
 * are read, so a failed parse leaves the options partly filled; a repeated option replaces the
 * earlier value, except --env, which collects.
 */
#include "tools/agent_sim/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tools/agent_sim/verbs.h"

namespace agentsim {

// Written by hand, as is kHelp: a new row in the option tables below has to be added to both
// texts.
const char kUsage[] =
    "usage: agent_sim [--script FILE|-] [--env NAME=VALUE]... [--port N] [--timeout SECONDS]\n"
    "                 [--max-message BYTES] [--raw] [--json] [--interactive] [--columns FILE]\n"
    "                 [--wide] [--width N] [--provider-lines N] [--provider-log FILE]\n"
    "                 [--record FILE] -- PROVIDER [ARGS...]\n"
    "       agent_sim --conformance [--task COMMAND] [--env NAME=VALUE]... [--timeout SECONDS] [--json]\n"
    "                 [--provider-lines N] [--provider-log FILE] [--record FILE] -- PROVIDER [ARGS...]\n"
    "       agent_sim --tap [--json] [--log FILE] [--record FILE] -- PROVIDER [ARGS...]\n"
    "       agent_sim --help | --version\n";

// main() prints this right after kUsage and before scriptHelp(), hence the blank lines at both
// ends. The defaults in it are plain text and do not follow a change in the code.
const char kHelp[] =
    "\n"
    "Plays the monitoring agent for a provider program: listens on 127.0.0.1, starts\n"
    "PROVIDER (looked up on PATH) with CP_PORT set, reads its registration, sends the\n"
    "requests of the script, shows what comes back and checks the provider's side of\n"
    "the protocol.\n"
    "\n"
    "Options:\n"
    "  --script FILE        the script; - (the default) is standard input\n"
    "  --env NAME=VALUE     added to the provider's environment (repeatable)\n"
    "  --port N             port to listen on; 0 (the default) takes a free one\n"
    "  --timeout SECONDS    limit for connecting, the registration, each answer and the\n"
    "                       provider's exit (default 10)\n"
    "  --max-message BYTES  a provider message longer than this is a violation, read no\n"
    "                       further (default 2147483647, the largest the library sends)\n"
    "  --raw                print each message as received\n"
    "  --json               one JSON object per line, a summary object last\n"
    "  --interactive        send each line as it is entered (the default when the script is\n"
    "                       a terminal); end with quit or end of input\n"
    "  --columns FILE       column names, one line per group: GROUP NAME1 NAME2 ...\n"
    "  --wide               never cut table values to fit the width\n"
    "  --width N            table width (default: the terminal's, else COLUMNS, else no\n"
    "                       limit)\n"
    "  --provider-lines N   lines of the provider's own output shown on standard error\n"
    "                       (default 200), the rest counted; 0 shows every line\n"
    "  --provider-log FILE  the provider's own output into FILE instead\n"
    "  --record FILE        the session written to FILE as a script that replays it\n"
    "  --conformance        run a fixed battery of agent behaviours against PROVIDER\n"
    "                       instead of a script; one line per check, exit 0 when all pass\n"
    "  --task COMMAND       conformance: a task command the provider answers (else the task\n"
    "                       checks are skipped)\n"
    "  --tap                stand between a real agent (its CP_PORT) and PROVIDER: pass\n"
    "                       every byte on unchanged, show and check each message; the exit\n"
    "                       status is the provider's\n"
    "  --log FILE           tap: the report into FILE (default: standard error)\n"
    "  --version            the version and the build identification\n"
    "  --help               this text\n"
    "\n"
    "Environment:\n"
    "  CP_PORT              set for the provider to the port listened on; with --tap, first\n"
    "                       read: the real agent's port\n"
    "  COLUMNS              the table width when there is neither --width nor a terminal\n"
    "  PATH                 where PROVIDER is looked up\n"
    "\n"
    "Exit status: 0 all well, 1 a violation, 2 a usage error, 3 a time-out alone.\n"
    "\n";

namespace {

// v read whole by parse (a strtol-like function): false when it is empty,
// has more after the number or is out of the type's range.
template <class T, class Parse>
bool whole(const char *v, Parse parse, T &value) {
    char *end = nullptr;
    // The parse functions set errno on a range error but do not clear it on success, so an old
    // value would look like a failure.
    errno = 0;
    value = parse(v, &end);
    // For an empty text the parser stops at the terminator, which looks like a full read, so *v is
    // tested as well. For "12x" end points at the x. The value is written even when the result is
    // false.
    return *v != '\0' && *end == '\0' && errno == 0;
}

// An integer option value from low to high.
bool integer(const char *v, long low, long high, int &out) {
    long n = 0;
    // The range is tested on the long, before the cast, so nothing is lost in narrowing; out stays
    // as it was on failure.
    if (!whole(v, [](const char *s, char **end) { return strtol(s, end, 10); }, n) || n < low || n > high)
        return false;
    out = static_cast<int>(n);
    return true;
}

}  // namespace

std::string scriptHelp() {
    return "Script, one request per line (# starts a comment, \"...\" quotes a word):\n" + verbHelp();
}

namespace {

// The options without a value.
const struct {
    const char *name;
    // A pointer to the member lets one loop set whichever flag the name selects.
    bool Options::*flag;
} kFlags[] = {{"--raw", &Options::raw},   {"--json", &Options::json},
              {"--wide", &Options::wide}, {"--interactive", &Options::interactive},
              {"--tap", &Options::tap},   {"--conformance", &Options::conformance}};

// The options whose value is any text.
const struct {
    const char *name;
    // Stored without a check: an empty text or a word that begins with a dash is taken as the
    // value too.
    std::string Options::*field;
} kTexts[] = {{"--script", &Options::script},           {"--task", &Options::task},
              {"--columns", &Options::columns},         {"--provider-log", &Options::providerLog},
              {"--record", &Options::record},           {"--log", &Options::log}};

// The other options with a value: each takes it into o, false when it is
// not what the option wants.
using Setter = bool (*)(const char *v, Options &o);

const struct {
    const char *name;
    // A plain function pointer, so the lambdas in this table must not capture anything.
    Setter set;
    std::string wants;  // for the error: "--port wants 0 to 65535, got x"
} kValues[] = {
    {"--provider-lines",
     [](const char *v, Options &o) { return integer(v, 0, 1000000000, o.providerLines); },
     "0 or more lines"},
    {"--width", [](const char *v, Options &o) { return integer(v, kNarrowestTable, kWidestTable, o.width); },
     std::to_string(kNarrowestTable) + " or more columns"},
    {"--port", [](const char *v, Options &o) { return integer(v, 0, 65535, o.port); }, "0 to 65535"},
    {"--env",
     [](const char *v, Options &o) {
         const char *eq = strchr(v, '=');
         // The name must not be empty, but the value may be: "A=" passes, "=x" and "A" do not. The
         // first = ends the name, so "A=b=c" passes as well.
         if (eq == nullptr || eq == v) return false;
         o.env.push_back(v);
         return true;
     },
     "NAME=VALUE"},
    {"--max-message",
     [](const char *v, Options &o) {
         unsigned long long m = 0;
         // strtoull would skip blanks and turn "-1" into a huge number, so the first character
         // must be a digit from 1 to 9. This also refuses "0" and leading zeros.
         if (*v < '1' || *v > '9' || !whole(v, [](const char *s, char **end) { return strtoull(s, end, 10); }, m))
             return false;
         o.maxMessage = m;
         return true;
     },
     "bytes above 0"},
    {"--timeout",
     [](const char *v, Options &o) {
         double t = 0;
         // strtod reads "nan" and "inf" as numbers. The negated comparison refuses the first, as
         // NaN is not above 0, and isfinite() the second. "0.5" passes; more than 86400 does not.
         if (!whole(v, strtod, t) || !(t > 0) || !std::isfinite(t) || t > 86400) return false;
         o.timeoutSeconds = t;
         return true;
     },
     "seconds above 0"},
};

// Takes the option at argv[i] (and its value); false with a reason.
bool takeOption(int argc, const char *const *argv, int &i, Options &o, std::string &error) {
    std::string a = argv[i];
    // The assignment yields true, which is also the result that says the option was taken.
    for (const auto &f : kFlags)
        if (a == f.name) return o.*f.flag = true;
    bool takesValue = false;
    for (const auto &t : kTexts) takesValue = takesValue || a == t.name;
    for (const auto &opt : kValues) takesValue = takesValue || a == opt.name;
    // Tested once for both tables, so the ++i in the loops below stays within argv.
    if (takesValue && i + 1 == argc) {
        error = a + " needs a value";
        return false;
    }
    for (const auto &t : kTexts)
        if (a == t.name) {
            // Moves the caller's index onto the value, and the caller's own loop then steps past
            // it: with --script at 1, i becomes 2 here and 3 there.
            o.*t.field = argv[++i];
            return true;
        }
    for (const auto &opt : kValues) {
        if (a != opt.name) continue;
        const char *v = argv[++i];
        if (opt.set(v, o)) return true;
        error = a + " wants " + opt.wants + ", got " + v;
        return false;
    }
    // A word without a dash is most likely the provider given without "--", so the error says that
    // instead.
    error = a.compare(0, 1, "-") == 0 ? "unknown option " + a : "expected -- before the provider";
    return false;
}

}  // namespace

bool parseOptions(int argc, const char *const *argv, Options &o, std::string &error) {
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        // Reached only where an option is expected; a "--" right after an option that takes a
        // value is consumed as that value.
        if (a == "--") {
            ++i;
            break;
        }
        // Returns at once, so neither a provider nor valid options after it are needed. A mistake
        // before it is still an error.
        if (a == "--help" || a == "-h" || a == "--version") {
            (a == "--version" ? o.version : o.help) = true;
            return true;
        }
        if (!takeOption(argc, argv, i, o, error)) return false;
    }
    // Without a "--" the loop above has used up all words, nothing is added here and the test for
    // a provider below fails.
    for (; i < argc; ++i) o.provider.push_back(argv[i]);
    // Tested after the loop so that the order of the options makes no difference.
    if (o.tap && (o.conformance || o.interactive)) {
        error = "--tap watches a real agent; it does not go with --conformance or --interactive";
        return false;
    }
    // A caller that gets true without help or version set can rely on at least one word in the
    // provider's command.
    if (o.provider.empty()) {
        error = "no provider program given";
        return false;
    }
    return true;
}

}  // namespace agentsim
