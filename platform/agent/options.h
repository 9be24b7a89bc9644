// The simulator's command line:
//   agent_sim [--script FILE|-] [--env NAME=VALUE]... [--port N]
//             [--timeout SECONDS] [--raw] [--json] -- PROVIDER [ARGS...]
#ifndef ZUN_AGENT_OPTIONS_H
#define ZUN_AGENT_OPTIONS_H

#include <string>
#include <vector>

namespace agentsim {

struct Options {
    std::string script = "-";           // "-": standard input
    std::vector<std::string> env;       // NAME=VALUE
    int port = 0;                       // 0: an ephemeral port
    double timeoutSeconds = 10;         // each answer, and the exit
    bool raw = false;
    bool json = false;
    bool help = false;
    std::vector<std::string> provider;  // program and its arguments
};

// False with a reason on a usage error.
bool parseOptions(int argc, const char *const *argv, Options &options, std::string &error);

extern const char kUsage[];

}  // namespace agentsim

#endif
