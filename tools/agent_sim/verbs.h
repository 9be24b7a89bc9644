// The verb table: one row per script verb, holding all there is to know of
// it: its name, its usage and help line, what it sends, how its words are
// read, how it is played against a provider and how a command is written
// back as a line.
// The script parser, --help, the interactive help and the recorder all read
// the table; the manual page's list is held equal to it by a test.
#ifndef ZUN_AGENT_VERBS_H
#define ZUN_AGENT_VERBS_H

#include <string>
#include <vector>

#include "tools/agent_sim/script.h"

namespace agentsim {

class Player;

struct Verb {
    const char *name;
    const char *usage;  // "data GROUP [id=ID]"
    const char *help;   // one line
    const char *sends;  // what it sends, for "cannot send the ..."
    // words[0] is the verb; a verb that takes the rest of its line gets it
    // as words[1].  False with a reason.
    bool (*parse)(const std::vector<std::string> &words, CommandArgs &args, std::string &error);
    void (*play)(Player &player, const ScriptCommand &command);
    // The words after the verb that parse back to args.
    std::string (*write)(const CommandArgs &args);
    bool restOfLine;  // "raw": the line as it stands, not split into words
};

const std::vector<Verb> &verbTable();
// The row of that name, or null.
const Verb *findVerb(const std::string &name);

// "  USAGE   HELP" for every verb, one per line, as --help shows them.
std::string verbHelp();
// A command as one script line (without the line feed).
std::string writeCommand(const ScriptCommand &command);

}  // namespace agentsim

#endif
