#include "tools/agent_sim/script.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "tools/agent_sim/text_codec.h"

namespace agentsim {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool parseNumber(const std::string &word, long low, long high, int &out) {
    if (word.empty()) return false;
    char *end = nullptr;
    errno = 0;
    long v = strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

// Parses the words of one non-raw line into cmd; false with a reason.
bool parseWords(const std::vector<std::string> &w, ScriptCommand &cmd, std::string &error) {
    const std::string &verb = w[0];
    size_t n = w.size();
    auto need = [&](size_t low, size_t high, const char *usage) {
        if (n < low || n > high) {
            error = std::string("usage: ") + usage;
            return false;
        }
        return true;
    };
    if (verb == "start") {
        if (!need(2, SIZE_MAX, "start GROUP [NAME=VALUE ...]")) return false;
        cmd.kind = CommandKind::Start;
        cmd.group = w[1];
        for (size_t i = 2; i < n; ++i) {
            size_t eq = w[i].find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "filter condition \"" + w[i] + "\" is not NAME=VALUE";
                return false;
            }
            cmd.conditions.emplace_back(w[i].substr(0, eq), w[i].substr(eq + 1));
        }
        return true;
    }
    if (verb == "stop") {
        if (!need(2, 3, "stop GROUP [shuttingDown]")) return false;
        if (n == 3 && w[2] != "shuttingDown") {
            error = "usage: stop GROUP [shuttingDown]";
            return false;
        }
        cmd.kind = CommandKind::Stop;
        cmd.group = w[1];
        cmd.shuttingDown = n == 3;
        return true;
    }
    if (verb == "data") {
        if (!need(2, 3, "data GROUP [id=ID]")) return false;
        if (n == 3 && w[2].compare(0, 3, "id=") != 0) {
            error = "usage: data GROUP [id=ID]";
            return false;
        }
        cmd.kind = CommandKind::Data;
        cmd.group = w[1];
        cmd.hasId = n == 3;
        if (cmd.hasId) cmd.id = w[2].substr(3);
        return true;
    }
    if (verb == "task") {
        if (!need(3, SIZE_MAX, "task USER COMMAND...")) return false;
        cmd.kind = CommandKind::Task;
        cmd.hasUser = w[1] != "-";
        cmd.user = cmd.hasUser ? w[1] : "";
        for (size_t i = 2; i < n; ++i) {
            if (i > 2) cmd.command += ' ';
            cmd.command += w[i];
        }
        return true;
    }
    static const struct {
        const char *verb;
        CommandKind kind;
    } kBare[] = {{"shutdown", CommandKind::Shutdown}, {"close", CommandKind::Close}, {"wait", CommandKind::Wait}};
    for (const auto &b : kBare) {
        if (verb != b.verb) continue;
        if (!need(1, 1, b.verb)) return false;
        cmd.kind = b.kind;
        return true;
    }
    if (verb == "chunks") {
        if (!need(3, SIZE_MAX, "chunks MS TEXT...")) return false;
        if (!parseNumber(w[1], 0, INT_MAX, cmd.ms)) {
            error = "chunks: MS must be a number of milliseconds";
            return false;
        }
        cmd.kind = CommandKind::Chunks;
        for (size_t i = 2; i < n; ++i) {
            std::string decoded;
            if (!decodeEscapes(w[i], decoded, error)) return false;
            cmd.chunks.push_back(decoded);
        }
        return true;
    }
    if (verb == "sleep") {
        if (!need(2, 2, "sleep MS") || !parseNumber(w[1], 0, INT_MAX, cmd.ms)) {
            error = "usage: sleep MS";
            return false;
        }
        cmd.kind = CommandKind::Sleep;
        return true;
    }
    if (verb == "expect-exit") {
        if (!need(2, 2, "expect-exit STATUS") || !parseNumber(w[1], 0, 255, cmd.status)) {
            error = "usage: expect-exit STATUS (0 to 255)";
            return false;
        }
        cmd.kind = CommandKind::ExpectExit;
        return true;
    }
    error = "unknown command \"" + verb + "\"";
    return false;
}

}  // namespace

bool splitWords(const std::string &line, std::vector<std::string> &words, std::string &error) {
    words.clear();
    size_t i = 0, n = line.size();
    while (true) {
        while (i < n && isBlank(line[i])) ++i;
        if (i == n || line[i] == '#') return true;
        std::string word;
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
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();

        ScriptCommand cmd;
        cmd.line = lineNo;
        std::string reason;
        std::vector<std::string> words;
        size_t start = 0;
        while (start < line.size() && isBlank(line[start])) ++start;
        if (line.compare(start, 3, "raw") == 0 && (start + 3 == line.size() || isBlank(line[start + 3]))) {
            size_t textStart = start + 3;
            while (textStart < line.size() && isBlank(line[textStart])) ++textStart;
            // A comment begins at a # after a blank, as on other lines.
            size_t textEnd = textStart;
            while (textEnd < line.size() && !(line[textEnd] == '#' && isBlank(line[textEnd - 1]))) ++textEnd;
            while (textEnd > textStart && isBlank(line[textEnd - 1])) --textEnd;
            cmd.kind = CommandKind::Raw;
            if (textEnd == textStart) {
                reason = "usage: raw TEXT";
            } else if (decodeEscapes(line.substr(textStart, textEnd - textStart), cmd.text, reason)) {
                commands.push_back(cmd);
                continue;
            }
        } else if (splitWords(line, words, reason)) {
            if (words.empty()) continue;
            if (parseWords(words, cmd, reason)) {
                commands.push_back(cmd);
                continue;
            }
        }
        error = "line " + std::to_string(lineNo) + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace agentsim
