/*
 * Holds the verbs of the script language in one table that ties each name to a parser, a player
 * and a writer. The parser checks the words of a line and stores the verb's own argument type in a
 * CommandArgs. The player later carries that out through the Player and its checker, and the
 * writer turns it back into script text. The templates play and write unpack the arguments, so a
 * parser must store the very type its row's player and writer take. A new verb needs its functions
 * and a row in kVerbs.
 */
#include "tools/agent_sim/verbs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "tools/agent_sim/checker.h"
#include "tools/agent_sim/player.h"
#include "tools/agent_sim/requests.h"
#include "tools/agent_sim/text_codec.h"

namespace agentsim {

namespace {

using Words = std::vector<std::string>;

bool parseNumber(const std::string &word, long low, long high, long &out) {
    // strtol would read an empty word as 0 and leave end on the terminator, so it would pass for a
    // number without this test.
    if (word.empty()) return false;
    char *end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so an old error would
    // otherwise be taken for a bad number. On failure out keeps its value.
    errno = 0;
    long v = strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

// False, with the verb's usage as the reason.
bool usageError(const char *verb, std::string &error) {
    // The verb must be in the table, as the result of findVerb() is used without a test. Returning
    // false lets parsers write "return usageError(...)".
    error = std::string("usage: ") + findVerb(verb)->usage;
    return false;
}

// A usage error unless the verb has between low and high words after it.
bool count(const Words &w, size_t low, size_t high, const char *verb, std::string &error) {
    // The first word is the verb itself and must be there: with no words at all size() - 1 would
    // wrap round to a huge number.
    return (w.size() - 1 >= low && w.size() - 1 <= high) || usageError(verb, error);
}

// The table's player and writer of a verb whose own functions take its
// kind of arguments: unpacked here, once for every verb.
template <class F>
struct ArgsOf;
// Matches the type of a player function and picks out its argument type A, so that table rows
// needn't name it. The next one does the same for writers.
template <class A>
struct ArgsOf<void (*)(Player &, const ScriptCommand &, const A &)> {
    using type = A;
};
template <class A>
struct ArgsOf<std::string (*)(const A &)> {
    using type = A;
};

// Each instance has the same signature whatever arguments Play takes, which lets them all stand in
// one column of the table.
template <auto Play>
void play(Player &p, const ScriptCommand &cmd) {
    // std::get throws std::bad_variant_access if the parser stored another type.
    Play(p, cmd, std::get<typename ArgsOf<decltype(Play)>::type>(cmd.args));
}

template <auto Write>
std::string write(const CommandArgs &args) {
    return Write(std::get<typename ArgsOf<decltype(Write)>::type>(args));
}

// A message that is owed no answer: sent, then whatever is there is read.
void sendAndRead(Player &p, const ScriptCommand &cmd, const std::string &bytes) {
    p.send(cmd, bytes);
    p.drain();
}

bool parseStart(const Words &w, CommandArgs &args, std::string &error) {
    if (!count(w, 1, SIZE_MAX, "start", error)) return false;
    StartArgs a;
    a.group = w[1];
    for (size_t i = 2; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        // The first = splits the word, so "A=b=c" is the name A with the value "b=c". An empty
        // value as in "A=" is accepted, an empty name is not.
        if (eq == std::string::npos || eq == 0) {
            error = "filter condition \"" + w[i] + "\" is not NAME=VALUE";
            return false;
        }
        a.conditions.emplace_back(w[i].substr(0, eq), w[i].substr(eq + 1));
    }
    // Set only once all words have passed, so a failed parse leaves args as it was.
    args = a;
    return true;
}

void playStart(Player &p, const ScriptCommand &cmd, const StartArgs &a) {
    sendAndRead(p, cmd, startRequest(p.newStartId(a.group), a.group, a.conditions));
}

std::string writeStart(const StartArgs &a) {
    std::string s = scriptWord(a.group);
    // Name and value are joined before scriptWord(), because parseStart() expects them together in
    // one word.
    for (const auto &c : a.conditions) s += " " + scriptWord(c.first + "=" + c.second);
    return s;
}

bool parseStop(const Words &w, CommandArgs &args, std::string &error) {
    if (!count(w, 1, 2, "stop", error)) return false;
    if (w.size() == 3 && w[2] != "shuttingDown") return usageError("stop", error);
    args = StopArgs{w[1], w.size() == 3};
    return true;
}

void playStop(Player &p, const ScriptCommand &cmd, const StopArgs &a) {
    sendAndRead(p, cmd, stopRequest(p.takeStartId(a.group), a.group, a.shuttingDown));
}

std::string writeStop(const StopArgs &a) {
    return scriptWord(a.group) + (a.shuttingDown ? " shuttingDown" : "");
}

bool parseData(const Words &w, CommandArgs &args, std::string &error) {
    if (!count(w, 1, 2, "data", error)) return false;
    if (w.size() == 3 && w[2].compare(0, 3, "id=") != 0) return usageError("data", error);
    // "id=7" gives the id 7. A bare "id=" counts as an id too, an empty one, which is why hasId is
    // kept apart from the text.
    args = DataArgs{w[1], w.size() == 3, w.size() == 3 ? w[2].substr(3) : ""};
    return true;
}

void playData(Player &p, const ScriptCommand &cmd, const DataArgs &a) {
    std::string id = a.hasId ? a.id : p.nextId();
    // The checker is told before the request goes out, so that it knows the id by the time an
    // answer can arrive.
    p.checker().askedData(id, a.group);
    if (!p.send(cmd, dataRequest(id, a.group, p.latestStartId(a.group)))) return;
    // Only a registered group is waited for here. For any other the player just takes note of the
    // request, and the script goes on.
    if (p.checker().isRegisteredGroup(a.group))
        p.awaitAnswer(id, "data request \"" + id + "\"");
    else
        p.unregisteredAsked(id, a.group);
}

std::string writeData(const DataArgs &a) {
    return scriptWord(a.group) + (a.hasId ? " " + scriptWord("id=" + a.id) : "");
}

bool parseTask(const Words &w, CommandArgs &args, std::string &error) {
    if (!count(w, 2, SIZE_MAX, "task", error)) return false;
    TaskArgs a;
    // A lone "-" stands for no user, which differs from an empty user name.
    a.hasUser = w[1] != "-";
    a.user = a.hasUser ? w[1] : "";
    // The words are joined with single blanks. Wider gaps in a command last only if the script
    // gives it as one word.
    for (size_t i = 2; i < w.size(); ++i) a.command += (i > 2 ? " " : "") + w[i];
    args = a;
    return true;
}

void playTask(Player &p, const ScriptCommand &cmd, const TaskArgs &a) {
    std::string id = p.nextId();
    p.checker().askedTask(id);
    if (p.send(cmd, taskRequest(id, a.hasUser, a.user, a.command))) p.awaitAnswer(id, "task request \"" + id + "\"");
}

std::string writeTask(const TaskArgs &a) {
    // The command goes as one word, so that its blanks stay as they were.
    return (a.hasUser ? scriptWord(a.user) : "-") + " " + scriptWord(a.command);
}

// A verb of the verb's name alone.
bool parseBare(const Words &w, CommandArgs &args, std::string &error) {
    // Several verbs share this parser, so the usage shown on an error is looked up by the word the
    // script used.
    if (!count(w, 0, 0, w[0].c_str(), error)) return false;
    args = NoArgs();
    return true;
}

// The empty text makes writeCommand() leave out the blank after the verb.
std::string writeNothing(const NoArgs &) { return ""; }

void playShutdown(Player &p, const ScriptCommand &cmd, const NoArgs &) { sendAndRead(p, cmd, shutdownRequest()); }

void playWait(Player &p, const ScriptCommand &cmd, const NoArgs &) { p.awaitAll(cmd); }

void playClose(Player &p, const ScriptCommand &, const NoArgs &) {
    // What has already arrived is still read after the close.
    p.closeConnection();
    p.drain();
}

bool parseRaw(const Words &w, CommandArgs &args, std::string &error) {
    // The verb's row asks for the rest of the line, so the whole text is expected in w[1], blanks
    // included.
    if (w.size() < 2 || w[1].empty()) return usageError("raw", error);
    TextArgs a;
    if (!decodeEscapes(w[1], a.text, error)) return false;
    args = a;
    return true;
}

void playRaw(Player &p, const ScriptCommand &cmd, const TextArgs &a) {
    p.checker().sentText(a.text);
    sendAndRead(p, cmd, a.text);
}

// Not passed through scriptWord() as in the other writers, because raw takes the rest of its line
// as the text.
std::string writeRaw(const TextArgs &a) { return encodeEscapes(a.text); }

bool parseChunks(const Words &w, CommandArgs &args, std::string &error) {
    if (!count(w, 2, SIZE_MAX, "chunks", error)) return false;
    ChunksArgs a;
    long ms = 0;
    // The upper limit of INT_MAX keeps the cast to int below from changing the value.
    if (!parseNumber(w[1], 0, INT_MAX, ms)) {
        error = "chunks: MS must be a number of milliseconds";
        return false;
    }
    a.ms = static_cast<int>(ms);
    for (size_t i = 2; i < w.size(); ++i) {
        std::string decoded;
        if (!decodeEscapes(w[i], decoded, error)) return false;
        a.chunks.push_back(decoded);
    }
    args = a;
    return true;
}

void playChunks(Player &p, const ScriptCommand &cmd, const ChunksArgs &a) {
    std::string all;
    for (const std::string &c : a.chunks) all += c;
    // The checker gets the chunks joined, since a message may be split anywhere between them, even
    // inside a tag.
    p.checker().sentText(all);
    for (size_t i = 0; i < a.chunks.size(); ++i) {
        // Pauses lie only between chunks: three chunks at 100 ms make two pauses.
        if (i > 0) p.idle(a.ms);
        // After a failed send the remaining chunks are dropped, but what has come in is still
        // read.
        if (!p.send(cmd, a.chunks[i])) break;
    }
    p.drain();
}

std::string writeChunks(const ChunksArgs &a) {
    std::string s = std::to_string(a.ms);
    // Escaped first and then made a word, the reverse of reading, where the line is split into
    // words before parseChunks() decodes each.
    for (const std::string &c : a.chunks) s += " " + scriptWord(encodeEscapes(c));
    return s;
}

bool parseSleep(const Words &w, CommandArgs &args, std::string &error) {
    long ms = 0;
    if (w.size() != 2 || !parseNumber(w[1], 0, INT_MAX, ms)) return usageError("sleep", error);
    args = SleepArgs{static_cast<int>(ms)};
    return true;
}

void playSleep(Player &p, const ScriptCommand &, const SleepArgs &a) {
    p.idle(a.ms);
    p.drain();
}

std::string writeSleep(const SleepArgs &a) { return std::to_string(a.ms); }

bool parseExpectExit(const Words &w, CommandArgs &args, std::string &error) {
    long status = 0;
    if (w.size() != 2 || !parseNumber(w[1], 0, 255, status)) {
        error = "usage: expect-exit STATUS (0 to 255)";
        return false;
    }
    args = ExitArgs{static_cast<int>(status)};
    return true;
}

void playExpectExit(Player &p, const ScriptCommand &, const ExitArgs &a) { p.awaitExit(a.status); }

std::string writeExpectExit(const ExitArgs &a) { return std::to_string(a.status); }

bool parseExpect(const Words &w, CommandArgs &args, std::string &error) {
    ExpectArgs a;
    // The number of words is tested first, so that w[2] and w[3] exist when they are read.
    // Negative values are allowed, as a return code may be one.
    if (w.size() != 4 || (w[2] != "rows" && w[2] != "rc") || !parseNumber(w[3], LONG_MIN, LONG_MAX, a.value))
        return usageError("expect", error);
    a.id = w[1];
    a.rows = w[2] == "rows";
    args = a;
    return true;
}

void playExpect(Player &p, const ScriptCommand &cmd, const ExpectArgs &a) {
    // An answer still due is waited for first, so the expectation is held against the answer and
    // not against a request still open. An id with nothing outstanding goes straight to the
    // checker.
    if (p.checker().outstanding(a.id)) p.awaitAnswer(a.id, "request \"" + a.id + "\"");
    p.checker().expectAnswer(cmd.line, a);
}

std::string writeExpect(const ExpectArgs &a) {
    return scriptWord(a.id) + (a.rows ? " rows " : " rc ") + std::to_string(a.value);
}

// name, usage, help line, what it sends; parser, player, writer, rest of line.
const std::vector<Verb> kVerbs = {
    {"start", "start GROUP [NAME=VALUE ...]", "request-started with filter conditions", "request-started",
     parseStart, play<playStart>, write<writeStart>, false},
    {"stop", "stop GROUP [shuttingDown]", "request-stopped for the group's latest start", "request-stopped",
     parseStop, play<playStop>, write<writeStop>, false},
    {"data", "data GROUP [id=ID]", "data request; waits for the answer (registered groups)", "data request",
     parseData, play<playData>, write<writeData>, false},
    {"task", "task USER COMMAND...", "task request (USER - sends none); waits for the answer", "task request",
     parseTask, play<playTask>, write<writeTask>, false},
    {"shutdown", "shutdown", "<shutdown/>", "shutdown",
     parseBare, play<playShutdown>, write<writeNothing>, false},
    {"raw", "raw TEXT", "TEXT as it stands, escapes \\n \\r \\t \\\\ \\xHH", "raw text",
     parseRaw, play<playRaw>, write<writeRaw>, true},
    {"chunks", "chunks MS TEXT...", "each word as its own write, MS milliseconds apart", "chunk",
     parseChunks, play<playChunks>, write<writeChunks>, false},
    {"wait", "wait", "waits until every request sent has its answer", "message",
     parseBare, play<playWait>, write<writeNothing>, false},
    {"close", "close", "closes the connection", "message",
     parseBare, play<playClose>, write<writeNothing>, false},
    {"sleep", "sleep MS", "pauses, still reading what arrives", "message",
     parseSleep, play<playSleep>, write<writeSleep>, false},
    {"expect-exit", "expect-exit STATUS", "waits for the provider's exit; another status is a violation", "message",
     parseExpectExit, play<playExpectExit>, write<writeExpectExit>, false},
    {"expect", "expect ID rows|rc N", "the answer to request ID had N rows, or return code N", "message",
     parseExpect, play<playExpect>, write<writeExpect>, false},
};

}  // namespace

const std::vector<Verb> &verbTable() { return kVerbs; }

// Names must match exactly, case included. The pointer leads into the constant table and stays
// good while the program runs; an unknown name gives null.
const Verb *findVerb(const std::string &name) {
    for (const Verb &v : kVerbs)
        if (name == v.name) return &v;
    return nullptr;
}

std::string verbHelp() {
    const size_t kColumn = 30;
    std::string s;
    for (const Verb &v : kVerbs) {
        std::string usage = v.usage;
        // A usage of 20 characters gets 10 blanks. One of 30 or more still gets a single blank, so
        // it never runs into the help text.
        s += "  " + usage + std::string(usage.size() < kColumn ? kColumn - usage.size() : 1, ' ') + v.help + "\n";
    }
    return s;
}

// Needs a command with its verb set and arguments of that verb's type, as a successful parse
// leaves them. A sleep of 500 ms gives "sleep 500", a wait just "wait".
std::string writeCommand(const ScriptCommand &command) {
    std::string rest = command.verb->write(command.args);
    return std::string(command.verb->name) + (rest.empty() ? "" : " " + rest);
}

}  // namespace agentsim
