// The one small JSON writer of the simulator's machine-readable output: an
// object built field by field, arrays of values already written, and the
// protocol's numbers.  Strings are quoted by jsonString (text_codec.h).
#ifndef ZUN_AGENT_JSON_WRITER_H
#define ZUN_AGENT_JSON_WRITER_H

#include <string>
#include <vector>

namespace agentsim {

class JsonObject {
public:
    JsonObject &str(const char *key, const std::string &value);
    JsonObject &num(const char *key, long long value);
    JsonObject &real(const char *key, double value);
    JsonObject &boolean(const char *key, bool value);
    JsonObject &null(const char *key);
    // value is JSON already (an array, an object, a number).
    JsonObject &json(const char *key, const std::string &value);
    std::string text() const { return body_ + "}"; }

private:
    std::string body_ = "{";
};

// [v1,v2,...] of values that are JSON already.
std::string jsonArray(const std::vector<std::string> &values);
// [s1,s2,...] of texts.
std::string jsonStrings(const std::vector<std::string> &texts);
// A decimal integer as a JSON number; anything else (leading zeros, a plus
// sign, blanks, too many digits) stays a string.
std::string jsonNumberOrString(const std::string &text);

}  // namespace agentsim

#endif
