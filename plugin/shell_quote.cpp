/*
 * Builds words for the system shell, appending them to a BoundedText. A word of plain bytes goes
 * out as it stands and any other in single quotes, while a separate routine makes double-quoted
 * values. Work stops at the first append that fails, so false means the word is incomplete.
 */
#include "plugin/shell_quote.h"

#include <string.h>

namespace dsweep {

namespace {

bool plainByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && strchr("_./:=@%+,-", c) != nullptr;
}

bool plainRun(const char *text) {
    // strchr also finds the zero that ends its list, so without the first test a zero byte would
    // count as plain.
    for (const char *p = text; *p; ++p)
        if (!plainByte(static_cast<unsigned char>(*p))) return false;
    return true;
}

// Inside single quotes every byte is literal except the quote itself, which
// closes, escapes and reopens: ' becomes '\''.
bool appendSingleQuotedBody(BoundedText &out, const char *text) {
    for (const char *p = text; *p; ++p) {
        bool ok = *p == '\'' ? out.append("'\\''") : out.appendChar(*p);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool isPlainWord(const char *text) { return text && *text && plainRun(text); }

bool appendShellWord(BoundedText &out, const char *prefix, const char *value, bool commandWord) {
    if (!prefix) prefix = "";
    if (!value) value = "";
    // With prefix and value both empty the word is not plain and comes out as '', so an empty
    // argument is kept.
    bool plain = (*prefix || *value) && plainRun(prefix) && plainRun(value);
    if (plain && commandWord && (strchr(prefix, '=') || strchr(value, '='))) plain = false;
    if (plain) return out.append(prefix) && out.append(value);
    return out.appendChar('\'') && appendSingleQuotedBody(out, prefix) &&
           appendSingleQuotedBody(out, value) && out.appendChar('\'');
}

bool appendDoubleQuoted(BoundedText &out, const char *value) {
    if (!out.appendChar('"')) return false;
    for (const char *p = value ? value : ""; *p; ++p) {
        if (strchr("$`\"\\", *p) && !out.appendChar('\\')) return false;
        if (!out.appendChar(*p)) return false;
    }
    return out.appendChar('"');
}

}  // namespace dsweep
