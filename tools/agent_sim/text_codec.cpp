/*
 * Turns bytes into the escaped forms the simulator writes and reads back the one used in scripts.
 * Script and terminal text share one loop, escaped(), whose flag picks the rules. That loop and
 * jsonString() copy UTF-8 characters whole with the help of utf8Length(), which takes the lead
 * byte rules from utf8Lead(). Nothing is kept between calls.
 */
#include "tools/agent_sim/text_codec.h"

#include <cstdio>

namespace agentsim {

namespace {

// The -1 for a character that is no hex digit lets decodeEscapes() tell a bad digit from the valid
// value 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A character written as an escape, and its escape.
struct Escape {
    char c;
    const char *text;
};

const Escape kXmlEscapes[] = {{'&', "&amp;"}, {'<', "&lt;"},  {'>', "&gt;"},  {'"', "&quot;"},
                              {'\'', "&apos;"}, {'\n', "&#10;"}, {'\r', "&#13;"}, {'\t', "&#9;"}};
const Escape kJsonEscapes[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}};

// Appends the escape of c from table; false when it has none there.
template <size_t N>
bool appendEscape(std::string &out, char c, const Escape (&table)[N]) {
    for (const Escape &e : table)
        if (e.c == c) {
            out += e.text;
            return true;
        }
    return false;
}

}  // namespace

bool decodeEscapes(const std::string &in, std::string &out, std::string &error) {
    // Since out is emptied first, in and out must be different strings.
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        // A backslash in last place has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 == in.size()) {
            out += c;
            continue;
        }
        char e = in[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            // Here i stands on the x. A digit missing at the end of the text counts as a bad one,
            // so "\x4" fails just as "\xg1" does.
            int hi = i + 1 < in.size() ? hexValue(in[i + 1]) : -1;
            int lo = i + 2 < in.size() ? hexValue(in[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                error = "\\x needs two hex digits";
                return false;
            }
            // For "\x41" this is 4 * 16 + 1 = 65, the letter A.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            out += '\\';
            out += e;
        }
    }
    return true;
}

namespace {

// The bytes of the UTF-8 character at in[i], 0 when none begins there.
size_t utf8Length(const std::string &in, size_t i) {
    unsigned char u = static_cast<unsigned char>(in[i]);
    if (u < 0x80) return 1;
    int need = 0;
    unsigned char lo = 0, hi = 0;
    // The size left counts the lead byte too, so it must be greater than need: a lead that needs
    // two more bytes with only one behind it is refused.
    if (!utf8Lead(u, need, lo, hi) || in.size() - i <= static_cast<size_t>(need)) return 0;
    for (int k = 1; k <= need; ++k) {
        unsigned char c = static_cast<unsigned char>(in[i + k]);
        if (c < lo || c > hi) return 0;
        // Only the first continuation byte has a narrowed range. E0 80 80 fails above because 80
        // is below A0.
        lo = 0x80;
        hi = 0xbf;
    }
    return static_cast<size_t>(need) + 1;
}

void hexEscape(std::string &out, const char *form, unsigned u) {
    char buf[8];
    snprintf(buf, sizeof buf, form, u);
    out += buf;
}

// Control bytes as escapes.  Scripts are bytes: there also what a script
// would read otherwise (a backslash, and # which may start a comment).
// People see characters: there also C1 controls and every byte that is not
// part of a character.
std::string escaped(const std::string &in, bool forScript) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (forScript && c == '\\') {
            out += "\\\\";
        } else if (u < 0x20 || u == 0x7f || (forScript && c == '#')) {
            hexEscape(out, "\\x%02x", u);
        } else if (u < 0x80 || forScript) {
            out += c;
        } else if (size_t n = utf8Length(in, i)) {
            // A character found here has at least two bytes, as u is 0x80 or more, so in[i + 1]
            // exists.
            unsigned char next = static_cast<unsigned char>(in[i + 1]);
            if (u == 0xc2 && next < 0xa0)
                hexEscape(out, "\\u%04x", next);
            else
                out.append(in, i, n);
            i += n - 1;
        } else {
            hexEscape(out, "\\x%02x", u);
        }
    }
    return out;
}

}  // namespace

std::string encodeEscapes(const std::string &in) { return escaped(in, true); }

std::string xmlAttribute(const std::string &value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value)
        if (!appendEscape(out, c, kXmlEscapes)) out += c;
    return out;
}

std::string jsonString(const std::string &value, bool *undecodable) {
    std::string out = "\"";
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        unsigned char u = static_cast<unsigned char>(c);
        if (appendEscape(out, c, kJsonEscapes)) continue;
        if (u < 0x20 || u == 0x7f) {
            hexEscape(out, "\\u%04x", u);
        } else if (u < 0x80) {
            out += c;
        } else if (size_t n = utf8Length(value, i)) {
            out.append(value, i, n);
            i += n - 1;
        } else {
            hexEscape(out, "\\u%04x", u);
            // The flag is set but never cleared here, so the caller must start it at false and can
            // gather it over several strings.
            if (undecodable != nullptr) *undecodable = true;
        }
    }
    out += '"';
    return out;
}

// ASCII bytes give false as well, so callers must deal with them first. On false need is left as
// it was.
bool utf8Lead(unsigned char u, int &need, unsigned char &lo, unsigned char &hi) {
    lo = 0x80;
    hi = 0xbf;
    if (u >= 0xc2 && u <= 0xdf) {
        need = 1;
    } else if (u >= 0xe0 && u <= 0xef) {
        need = 2;
        // E0 9F BF would be U+07FF, which has the two-byte form DF BF.
        if (u == 0xe0) lo = 0xa0;
        if (u == 0xed) hi = 0x9f;
    } else if (u >= 0xf0 && u <= 0xf4) {
        need = 3;
        if (u == 0xf0) lo = 0x90;
        // F4 90 80 80 would be U+110000, just past the last code point.
        if (u == 0xf4) hi = 0x8f;
    } else {
        return false;
    }
    return true;
}

std::string visible(const std::string &text) { return escaped(text, false); }

}  // namespace agentsim
