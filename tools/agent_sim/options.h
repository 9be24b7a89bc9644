// The simulator's command line (kUsage); kHelp adds what each option does,
// scriptHelp() the script language from the verb table.
#ifndef ZUN_AGENT_OPTIONS_H
#define ZUN_AGENT_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/agent_sim/message_reader.h"

namespace agentsim {

// Table widths that --width and COLUMNS may give; narrower tables cannot
// show a column's name and value side by side.
constexpr int kNarrowestTable = 20;
constexpr int kWidestTable = 100000;

struct Options {
    std::string script = "-";           // "-": standard input
    std::vector<std::string> env;       // NAME=VALUE
    int port = 0;                       // 0: an ephemeral port
    double timeoutSeconds = 10;         // each answer, and the exit
    uint64_t maxMessage = kDefaultMessageLimit;  // bytes of one provider message
    bool raw = false;
    bool json = false;
    bool help = false;
    bool version = false;
    bool interactive = false;           // also when the script is a terminal
    bool conformance = false;
    std::string task;                   // conformance: a task command the provider answers
    std::string columns;                // file of column names per group
    bool wide = false;                  // tables never cut
    int width = 0;                      // table width; 0: the terminal's
    int providerLines = 200;            // of its output shown live; 0: all
    std::string providerLog;            // its output into this file instead
    std::string record;                 // the session as a script, into this file
    bool tap = false;                   // between a real agent and the provider
    std::string log;                    // tap: the report into this file
    std::vector<std::string> provider;  // program and its arguments
};

// False with a reason on a usage error.
bool parseOptions(int argc, const char *const *argv, Options &options, std::string &error);

extern const char kUsage[];
extern const char kHelp[];
// The script language, also for the interactive "help".
std::string scriptHelp();

}  // namespace agentsim

#endif
