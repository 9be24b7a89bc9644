// The simulator's script: one request per line, read whole before the
// provider starts so that a mistake in it is a usage error, not a half-run.
//
// A word is a run of non-blank characters, or a text in double quotes in
// which \" and \\ stand for " and \ (other backslashes are kept for the
// command to decode).  A # at the start of a word outside quotes starts a
// comment.  "raw" takes the rest of its line as it stands, up to a comment
// (a # after a blank), so that XML character references need no quoting.
#ifndef ZUN_AGENT_SCRIPT_H
#define ZUN_AGENT_SCRIPT_H

#include <string>
#include <utility>
#include <vector>

namespace agentsim {

enum class CommandKind { Start, Stop, Data, Task, Shutdown, Raw, Chunks, Wait, Close, Sleep, ExpectExit };

struct ScriptCommand {
    CommandKind kind = CommandKind::Shutdown;
    int line = 0;
    std::string group;                                            // start, stop, data
    std::vector<std::pair<std::string, std::string>> conditions;  // start
    bool shuttingDown = false;                                    // stop
    bool hasId = false;                                           // data
    std::string id;                                               // data
    bool hasUser = false;                                         // task ("-": none)
    std::string user;                                             // task
    std::string command;                                          // task
    std::string text;                                             // raw, decoded
    std::vector<std::string> chunks;                              // chunks, decoded
    int ms = 0;                                                   // chunks, sleep
    int status = 0;                                               // expect-exit
};

// Splits one line into words.  False with a reason on an unterminated quote
// or text glued to a closing quote.
bool splitWords(const std::string &line, std::vector<std::string> &words, std::string &error);

// Parses a whole script.  On failure error reads "line N: reason".
bool parseScript(const std::string &text, std::vector<ScriptCommand> &commands, std::string &error);

}  // namespace agentsim

#endif
