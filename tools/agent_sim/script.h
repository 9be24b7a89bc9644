// The simulator's script: one request per line, read whole before the
// provider starts so that a mistake in it is a usage error, not a half-run.
//
// A word is a run of non-blank characters, or a text in double quotes in
// which \" and \\ stand for " and \ (other backslashes are kept for the
// command to decode).  A # at the start of a word outside quotes starts a
// comment.  "raw" takes the rest of its line as it stands, up to a comment
// (a # after a blank), so that XML character references need no quoting.
// What each verb takes and does is its row of the verb table (verbs.h).
#ifndef ZUN_AGENT_SCRIPT_H
#define ZUN_AGENT_SCRIPT_H

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace agentsim {

struct Verb;

using Conditions = std::vector<std::pair<std::string, std::string>>;

// What each verb holds; a command holds only its own verb's.
struct StartArgs {
    std::string group;
    Conditions conditions;
};
struct StopArgs {
    std::string group;
    bool shuttingDown = false;
};
struct DataArgs {
    std::string group;
    bool hasId = false;
    std::string id;
};
struct TaskArgs {
    bool hasUser = false;  // "-" in a script: no user attribute
    std::string user;
    std::string command;
};
struct TextArgs {
    std::string text;  // decoded
};
struct ChunksArgs {
    int ms = 0;
    std::vector<std::string> chunks;  // decoded
};
struct SleepArgs {
    int ms = 0;
};
struct ExitArgs {
    int status = 0;
};
// The answer a request got: its number of rows, or its return code.
struct ExpectArgs {
    std::string id;
    bool rows = false;  // else rc
    long value = 0;
};
struct NoArgs {};

using CommandArgs = std::variant<NoArgs, StartArgs, StopArgs, DataArgs, TaskArgs, TextArgs, ChunksArgs, SleepArgs,
                                 ExitArgs, ExpectArgs>;

struct ScriptCommand {
    const Verb *verb = nullptr;
    int line = 0;  // 0: made in code
    CommandArgs args;
};

// A command made in code, for the verb of that name (which must exist).
ScriptCommand makeCommand(const char *verb, CommandArgs args = NoArgs());

// Splits one line into words.  False with a reason on an unterminated quote
// or text glued to a closing quote.
bool splitWords(const std::string &line, std::vector<std::string> &words, std::string &error);

// Parses a whole script.  On failure error reads "line N: reason".
bool parseScript(const std::string &text, std::vector<ScriptCommand> &commands, std::string &error);

// A word as a script writes it: quoted when it holds a blank, a quote, a
// backslash or a leading #, or is empty.
std::string scriptWord(const std::string &word);

}  // namespace agentsim

#endif
