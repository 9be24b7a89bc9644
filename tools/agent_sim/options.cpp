#include "tools/agent_sim/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace agentsim {

const char kUsage[] =
    "usage: agent_sim [--script FILE|-] [--env NAME=VALUE]... [--port N] [--timeout SECONDS]\n"
    "                 [--max-message BYTES] [--raw] [--json] [--interactive] [--columns FILE]\n"
    "                 [--wide] [--width N]\n"
    "                 -- PROVIDER [ARGS...]\n"
    "       agent_sim --conformance [--task COMMAND] [--env NAME=VALUE]... [--timeout SECONDS] [--json]\n"
    "                 -- PROVIDER [ARGS...]\n";

const char kHelp[] =
    "\n"
    "Plays the monitoring agent for a provider program: listens on 127.0.0.1, starts\n"
    "PROVIDER (looked up on PATH) with CP_PORT set, reads its registration, sends the\n"
    "requests of the script, shows what comes back and checks the provider's side of\n"
    "the protocol.\n"
    "\n"
    "Options:\n"
    "  --script FILE      the script; - (the default) is standard input\n"
    "  --env NAME=VALUE   added to the provider's environment (repeatable)\n"
    "  --port N           port to listen on; 0 (the default) takes a free one\n"
    "  --timeout SECONDS  limit for connecting, the registration, each answer and the\n"
    "                     provider's exit (default 10)\n"
    "  --max-message BYTES  a provider message longer than this is a violation, read\n"
    "                     no further (default 2147483647, the largest the library sends)\n"
    "  --raw              print each message as received\n"
    "  --json             one JSON object per line, a summary object last\n"
    "  --interactive      send each line as it is entered (the default when the script\n"
    "                     is a terminal); end with quit or end of input\n"
    "  --columns FILE     column names, one line per group: GROUP NAME1 NAME2 ...\n"
    "  --wide             never cut table values to fit the width\n"
    "  --width N          table width (default: the terminal's, else COLUMNS, else no limit)\n"
    "  --conformance      run a fixed battery of agent behaviours against PROVIDER\n"
    "                     instead of a script; one line per check, exit 0 when all pass\n"
    "  --task COMMAND     conformance: a task command the provider answers (else the\n"
    "                     task checks are skipped)\n"
    "  --help             this text\n"
    "\n"
    "Exit status: 0 all well, 1 a violation, 2 a usage error, 3 a time-out alone.\n"
    "\n";

const char kScriptHelp[] =
    "Script, one request per line (# starts a comment, \"...\" quotes a word):\n"
    "  start GROUP [NAME=VALUE ...]  request-started with filter conditions\n"
    "  stop GROUP [shuttingDown]     request-stopped for the group's latest start\n"
    "  data GROUP [id=ID]            data request; waits for the answer (registered groups)\n"
    "  task USER COMMAND...          task request (USER - sends none); waits for the answer\n"
    "  shutdown                      <shutdown/>\n"
    "  raw TEXT                      TEXT as it stands, escapes \\n \\r \\t \\\\ \\xHH\n"
    "  chunks MS TEXT...             each word as its own write, MS milliseconds apart\n"
    "  wait                          waits until every request sent has its answer\n"
    "  close                         closes the connection\n"
    "  sleep MS                      pauses, still reading what arrives\n"
    "  expect-exit STATUS            waits for the provider's exit; another status is a violation\n";

bool parseOptions(int argc, const char *const *argv, Options &o, std::string &error) {
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--raw") {
            o.raw = true;
            continue;
        }
        if (a == "--json") {
            o.json = true;
            continue;
        }
        if (a == "--interactive" || a == "--conformance" || a == "--wide") {
            (a == "--wide" ? o.wide : a == "--interactive" ? o.interactive : o.conformance) = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            o.help = true;
            return true;
        }
        if (a != "--script" && a != "--env" && a != "--port" && a != "--timeout" && a != "--columns" &&
            a != "--width" && a != "--task" && a != "--max-message") {
            error = a.compare(0, 1, "-") == 0 ? "unknown option " + a : "expected -- before the provider";
            return false;
        }
        if (i + 1 == argc) {
            error = a + " needs a value";
            return false;
        }
        const char *v = argv[++i];
        char *end = nullptr;
        errno = 0;
        if (a == "--script") {
            o.script = v;
        } else if (a == "--task") {
            o.task = v;
        } else if (a == "--columns") {
            o.columns = v;
        } else if (a == "--width") {
            long w = strtol(v, &end, 10);
            if (*v == '\0' || *end != '\0' || errno != 0 || w < kNarrowestTable || w > kWidestTable) {
                error = "--width wants " + std::to_string(kNarrowestTable) + " or more columns, got " + v;
                return false;
            }
            o.width = static_cast<int>(w);
        } else if (a == "--env") {
            const char *eq = strchr(v, '=');
            if (eq == nullptr || eq == v) {
                error = std::string("--env wants NAME=VALUE, got ") + v;
                return false;
            }
            o.env.push_back(v);
        } else if (a == "--max-message") {
            unsigned long long m = strtoull(v, &end, 10);
            if (*v < '1' || *v > '9' || *end != '\0' || errno != 0) {
                error = std::string("--max-message wants bytes above 0, got ") + v;
                return false;
            }
            o.maxMessage = m;
        } else if (a == "--port") {
            long p = strtol(v, &end, 10);
            if (*v == '\0' || *end != '\0' || errno != 0 || p < 0 || p > 65535) {
                error = std::string("--port wants 0 to 65535, got ") + v;
                return false;
            }
            o.port = static_cast<int>(p);
        } else {
            double t = strtod(v, &end);
            if (*v == '\0' || *end != '\0' || errno != 0 || !(t > 0) || !std::isfinite(t) || t > 86400) {
                error = std::string("--timeout wants seconds above 0, got ") + v;
                return false;
            }
            o.timeoutSeconds = t;
        }
    }
    for (; i < argc; ++i) o.provider.push_back(argv[i]);
    if (o.provider.empty()) {
        error = "no provider program given";
        return false;
    }
    return true;
}

}  // namespace agentsim
