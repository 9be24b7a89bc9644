/*
 * Builds JSON by appending to a string. The typed setters all end in json(), which places the
 * comma, quotes the key and gathers the undecodable flag. The closing brace is added only by
 * text(), so an object can grow until it is asked for.
 */
#include "tools/agent_sim/json_writer.h"

#include <cstdio>

#include "tools/agent_sim/text_codec.h"

namespace agentsim {

JsonObject &JsonObject::json(const char *key, const std::string &value, bool undecodable) {
    undecodable_ = undecodable_ || undecodable;
    // The body starts as "{", so a length above 1 means that a field stands before this one.
    if (body_.size() > 1) body_ += ',';
    body_ += jsonString(key) + ":" + value;
    return *this;
}

JsonObject &JsonObject::str(const char *key, const std::string &value) {
    bool undecodable = false;
    std::string quoted = jsonString(value, &undecodable);
    return json(key, quoted, undecodable);
}

JsonObject &JsonObject::num(const char *key, long long value) { return json(key, std::to_string(value)); }

JsonObject &JsonObject::real(const char *key, double value) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.3f", value);
    return json(key, buf);
}

JsonObject &JsonObject::boolean(const char *key, bool value) { return json(key, value ? "true" : "false"); }

JsonObject &JsonObject::null(const char *key) { return json(key, "null"); }

std::string jsonArray(const std::vector<std::string> &values) {
    std::string s = "[";
    for (size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + values[i];
    return s + "]";
}

std::string jsonStrings(const std::vector<std::string> &texts, bool *undecodable) {
    std::vector<std::string> quoted;
    for (const std::string &t : texts) quoted.push_back(jsonString(t, undecodable));
    return jsonArray(quoted);
}

std::string jsonNumberOrString(const std::string &text) {
    // The number of sign characters, 0 or 1, which is also where the digits begin. At most 18
    // digits pass, which fit a signed 64-bit integer. "-5" and "0" become numbers; "-", "007" and
    // "" are quoted.
    size_t digits = text.compare(0, 1, "-") == 0 ? 1 : 0;
    bool plain = text.size() > digits && text.size() - digits < 19 &&
                 (text[digits] != '0' || text.size() == digits + 1);
    for (size_t i = digits; plain && i < text.size(); ++i) plain = text[i] >= '0' && text[i] <= '9';
    return plain ? text : jsonString(text);
}

}  // namespace agentsim
