// The one small JSON writer of the simulator's machine-readable output: an
// object built field by field, arrays of values already written, and the
// protocol's numbers.  Strings are quoted by jsonString (text_codec.h); an
// object one of whose strings held bytes that are not UTF-8 ends with
// "undecodable":true, which says that its \u0080 to \u00ff escapes are bytes.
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
    // value is JSON already (an array, an object, a number); undecodable:
    // strings in it held bytes that are not UTF-8.
    JsonObject &json(const char *key, const std::string &value, bool undecodable = false);
    std::string text() const { return body_ + (undecodable_ ? ",\"undecodable\":true}" : "}"); }
    // The fields so far, without the flag and the closing brace, for a
    // writer that streams the rest of the object.
    const std::string &open() const { return body_; }
    bool undecodable() const { return undecodable_; }

private:
    std::string body_ = "{";
    bool undecodable_ = false;
};

// [v1,v2,...] of values that are JSON already.
std::string jsonArray(const std::vector<std::string> &values);
// [s1,s2,...] of texts.
std::string jsonStrings(const std::vector<std::string> &texts, bool *undecodable = nullptr);
// A decimal integer as a JSON number; anything else (leading zeros, a plus
// sign, blanks, too many digits) stays a string.
std::string jsonNumberOrString(const std::string &text);

}  // namespace agentsim

#endif
