/*
 * Turns script text into commands and words back into script text. parseScript() cuts the text
 * into lines, parseLine() finds each line's verb, and the verb's own parse function fills the
 * arguments from the words. splitWords() and scriptWord() are counterparts: what one writes, the
 * other reads back as the same word.
 */
#include "tools/agent_sim/script.h"

#include "tools/agent_sim/verbs.h"

namespace agentsim {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The text of a line that takes the rest of it: up to a comment (a # after
// a blank, as on other lines), blanks around it dropped.
std::string restOfLine(const std::string &line, size_t from) {
    while (from < line.size() && isBlank(line[from])) ++from;
    // The caller starts behind the verb, so the look at end - 1 stays inside the line. "a#b # c"
    // gives "a#b".
    size_t end = from;
    while (end < line.size() && !(line[end] == '#' && isBlank(line[end - 1]))) ++end;
    while (end > from && isBlank(line[end - 1])) --end;
    return line.substr(from, end - from);
}

// One line into cmd; false with a reason.  An empty line gives no verb.
bool parseLine(const std::string &line, ScriptCommand &cmd, std::string &reason) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return true;
    size_t end = line.find_first_of(" \t", start);
    // The verb is looked up before splitting, because a verb that takes the rest of its line must
    // not have its quotes and backslashes interpreted.
    const Verb *verb = findVerb(line.substr(start, end == std::string::npos ? end : end - start));
    std::vector<std::string> words;
    if (verb != nullptr && verb->restOfLine) {
        words = {verb->name, end == std::string::npos ? "" : restOfLine(line, end)};
    } else {
        if (!splitWords(line, words, reason)) return false;
        if (words.empty()) return true;
        // Looked up again from the split word, which differs from the raw text when the verb is
        // quoted.
        verb = findVerb(words[0]);
        if (verb == nullptr) {
            reason = "unknown command \"" + words[0] + "\"";
            return false;
        }
    }
    cmd.verb = verb;
    return verb->parse(words, cmd.args, reason);
}

}  // namespace

// line stays 0, and args must be the kind that belongs to the verb; nothing here checks it.
ScriptCommand makeCommand(const char *verb, CommandArgs args) {
    ScriptCommand c;
    c.verb = findVerb(verb);
    c.args = std::move(args);
    return c;
}

bool splitWords(const std::string &line, std::vector<std::string> &words, std::string &error) {
    words.clear();
    size_t i = 0, n = line.size();
    while (true) {
        while (i < n && isBlank(line[i])) ++i;
        // Looked at only where a word begins, so a#b is one word.
        if (i == n || line[i] == '#') return true;
        std::string word;
        // In a word that starts without a quote, later quotes and backslashes are ordinary
        // characters.
        if (line[i] != '"') {
            while (i < n && !isBlank(line[i])) word += line[i++];
            words.push_back(word);
            continue;
        }
        ++i;
        bool closed = false;
        while (i < n) {
            char c = line[i++];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) c = line[i++];
            word += c;
        }
        if (!closed) {
            error = "unterminated quoted word";
            return false;
        }
        if (i < n && !isBlank(line[i])) {
            error = "text right after a closing quote";
            return false;
        }
        words.push_back(word);
    }
}

bool parseScript(const std::string &text, std::vector<ScriptCommand> &commands, std::string &error) {
    commands.clear();
    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        // A last line without a line feed counts too; pos then passes the end and the loop stops.
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ScriptCommand cmd;
        cmd.line = lineNo;
        std::string reason;
        if (!parseLine(line, cmd, reason)) {
            error = "line " + std::to_string(lineNo) + ": " + reason;
            return false;
        }
        // Blank and comment lines leave the verb null and add no command, but they were counted,
        // so line numbers match the file. On an error the commands before it remain in the list.
        if (cmd.verb != nullptr) commands.push_back(cmd);
    }
    return true;
}

std::string scriptWord(const std::string &word) {
    // A quote further in needs no quoting, since splitWords() takes it as it stands there. A
    // backslash forces quotes and is doubled: a\b is written "a\\b".
    bool plain = !word.empty() && word[0] != '#' && word[0] != '"';
    for (char c : word) plain = plain && !isBlank(c) && c != '\\';
    if (plain) return word;
    std::string s = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\') s += '\\';
        s += c;
    }
    return s + "\"";
}

}  // namespace agentsim
