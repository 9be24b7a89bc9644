/*
 * Holds two helpers for the reporters: one reads the table column names from a file, using the
 * script's word splitting, and the other picks the reporter class for the output options.
 */
#include "tools/agent_sim/report.h"

#include <cerrno>
#include <cstring>

#include "tools/agent_sim/json_reporter.h"
#include "tools/agent_sim/script.h"
#include "tools/agent_sim/text_reporter.h"

namespace agentsim {

// A line "disk name size" gives columns["disk"] the names name and size; a later line for the same
// group replaces them. Reading stops at the first bad line, and groups read before it stay in the
// map.
bool readColumns(const std::string &path, std::map<std::string, std::vector<std::string>> &columns,
                 std::string &error) {
    FILE *f = fopen(path.c_str(), "re");
    if (f == nullptr) {
        error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    char buf[4096];
    int lineNo = 0;
    bool ok = true;
    while (ok && fgets(buf, sizeof buf, f) != nullptr) {
        ++lineNo;
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::vector<std::string> words;
        std::string reason;
        if (!splitWords(line, words, reason)) {
            error = path + ": line " + std::to_string(lineNo) + ": " + reason;
            ok = false;
        } else if (words.size() == 1) {
            // No words at all is a blank or comment line and is passed over; a lone word is an
            // error.
            error = path + ": line " + std::to_string(lineNo) + ": a group without column names";
            ok = false;
        } else if (!words.empty()) {
            columns[words[0]].assign(words.begin() + 1, words.end());
        }
    }
    fclose(f);
    return ok;
}

// json is looked at first, so with both flags the JSON reporter is chosen and is told of raw.
std::unique_ptr<Reporter> makeReporter(bool json, bool raw, FILE *out, const TableStyle &style) {
    if (json) return std::make_unique<JsonReporter>(out, style, raw);
    if (raw) return std::make_unique<RawTextReporter>(out, style);
    return std::make_unique<TextReporter>(out, style);
}

}  // namespace agentsim
