// Trace level settings: a default level plus per-function glob patterns,
// read from text such as "error,ConfigMap::*=detail+flow".
#ifndef ZUN_PLATFORM_FRAMEWORK_TRACE_LEVELS_H
#define ZUN_PLATFORM_FRAMEWORK_TRACE_LEVELS_H

#include <string>
#include <vector>

namespace fw {

// The level when nothing is set: errors only.
constexpr int kDefaultLevel = 0x80;

struct LevelRule {
    std::string pattern;  // fnmatch glob over the function name
    int level;
};

struct LevelTable {
    int defaultLevel = kDefaultLevel;
    std::vector<LevelRule> rules;  // in the order given; the last match wins

    int levelFor(const char *function) const;
};

// "none", "error", "flow", "detail", "all" or a number, joined with "+".
bool parseLevel(const std::string &text, int *level);

// Comma-separated items: "level" sets the default, "pattern=level" adds a
// rule; later items win.  Malformed items are skipped and listed in
// *rejected when it is given.  Null or empty text gives the default table.
LevelTable parseLevels(const char *levelText, std::vector<std::string> *rejected = nullptr);

}  // namespace fw

#endif
