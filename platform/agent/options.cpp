/*
 * Turns the command line into Options in two stages. The first loop takes the simulator's own
 * options up to "--", checking each value as it goes; what follows is copied unexamined as the
 * provider program and its arguments. The first bad argument stops the parse with a reason in
 * error, and fields set before it keep their new values.
 */
#include "platform/agent/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace agentsim {

const char kUsage[] =
    "usage: agent_sim [--script FILE|-] [--env NAME=VALUE]... [--port N] [--timeout SECONDS]\n"
    "                 [--raw] [--json] -- PROVIDER [ARGS...]\n";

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
        // Returns at once, so help needs no provider; arguments after it are not looked at, but a
        // bad one before it still fails.
        if (a == "--help" || a == "-h") {
            o.help = true;
            return true;
        }
        if (a != "--script" && a != "--env" && a != "--port" && a != "--timeout") {
            error = a.compare(0, 1, "-") == 0 ? "unknown option " + a : "expected -- before the provider";
            return false;
        }
        if (i + 1 == argc) {
            error = a + " needs a value";
            return false;
        }
        // Takes the next argument whatever it looks like: "--script -" gives "-", and even "--"
        // would be consumed as a value here.
        const char *v = argv[++i];
        char *end = nullptr;
        errno = 0;
        if (a == "--script") {
            o.script = v;
        } else if (a == "--env") {
            const char *eq = strchr(v, '=');
            // The second test refuses an empty name, as in "=x"; an empty value, as in "A=",
            // passes.
            if (eq == nullptr || eq == v) {
                error = std::string("--env wants NAME=VALUE, got ") + v;
                return false;
            }
            o.env.push_back(v);
        } else if (a == "--port") {
            long p = strtol(v, &end, 10);
            // Empty text needs its own test, because strtol then leaves end at the terminator and
            // reports 0. The *end test refuses trailing characters, as in "80x".
            if (*v == '\0' || *end != '\0' || errno != 0 || p < 0 || p > 65535) {
                error = std::string("--port wants 0 to 65535, got ") + v;
                return false;
            }
            o.port = static_cast<int>(p);
        } else {
            double t = strtod(v, &end);
            // Written as !(t > 0) so that NaN, which compares false with everything, is refused
            // too.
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
