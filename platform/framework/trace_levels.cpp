/*
 * Turns level text into a table and answers which level a function gets from it. parseLevels cuts
 * the text at commas, parseLevel cuts each level at plus signs, and parseLevelWord turns one word
 * into bits. An item reaches the table only after it has parsed in full, so a malformed one leaves
 * the other items in force.
 */
#include "platform/framework/trace_levels.h"

#include <errno.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <strings.h>

#include "util/framework.h"

namespace fw {

namespace {

std::string trim(const std::string &s) {
    const char *space = " \t\r\n";
    size_t first = s.find_first_not_of(space);
    if (first == std::string::npos) return std::string();
    size_t last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

struct LevelName {
    const char *name;
    int bits;
};

const LevelName kLevelNames[] = {
    {"none", 0},
    {"error", TRACE_ERROR},
    {"flow", TRACE_FLOW},
    {"detail", TRACE_DETAIL},
    {"all", 0xFF},
};

bool parseLevelWord(const std::string &word, int *bits) {
    for (const LevelName &n : kLevelNames) {
        if (strcasecmp(word.c_str(), n.name) == 0) {
            *bits = n.bits;
            return true;
        }
    }
    // strtoull would accept a leading sign, so the first character must be a digit and "-1" is
    // refused. Base 0 then reads "0x10" as 16 and "010" as 8.
    if (word.empty() || word[0] < '0' || word[0] > '9') return false;
    errno = 0;
    char *end = nullptr;
    unsigned long long v = strtoull(word.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
    *bits = static_cast<int>(static_cast<unsigned>(v));
    return true;
}

}  // namespace

int LevelTable::levelFor(const char *function) const {
    if (function) {
        // Searching from the back makes the last match win: with "A*=1,AB*=2", ABC gets 2 and ACD
        // gets 1.
        for (auto r = rules.rbegin(); r != rules.rend(); ++r)
            if (fnmatch(r->pattern.c_str(), function, 0) == 0) return r->level;
    }
    return defaultLevel;
}

bool parseLevel(const std::string &text, int *level) {
    int bits = 0;
    size_t start = 0;
    for (;;) {
        size_t plus = text.find('+', start);
        std::string word = trim(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        int wordBits = 0;
        if (!parseLevelWord(word, &wordBits)) return false;
        // Words combine by OR, so "0x80+1" gives 0x81. An empty word fails, which rejects "1+" as
        // a whole and leaves *level untouched.
        bits |= wordBits;
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    *level = bits;
    return true;
}

LevelTable parseLevels(const char *levelText, std::vector<std::string> *rejected) {
    LevelTable table;
    if (!levelText) return table;
    std::string all(levelText);
    size_t start = 0;
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        std::string item = trim(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // After the last item start moves past the end, which stops the loop. A trailing comma
        // only yields an empty item, skipped below.
        start = comma == std::string::npos ? all.size() + 1 : comma + 1;
        if (item.empty()) continue;
        size_t eq = item.find('=');
        int level = 0;
        bool ok;
        if (eq == std::string::npos) {
            ok = parseLevel(item, &level);
            if (ok) table.defaultLevel = level;
        } else {
            std::string pattern = trim(item.substr(0, eq));
            ok = !pattern.empty() && parseLevel(item.substr(eq + 1), &level);
            if (ok) table.rules.push_back(LevelRule{pattern, level});
        }
        if (!ok && rejected) rejected->push_back(item);
    }
    return table;
}

}  // namespace fw
