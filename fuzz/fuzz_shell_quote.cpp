// Arbitrary values through the diagsweep command's shell quoting, read back
// with a model of how the system shell reads a word: every quoted value must
// come back as exactly its bytes, in one word, with nothing the shell would
// expand or act on left outside the quotes.  An area too small for the
// quoted text must refuse it and stay refused.
//
// Input: byte 0 picks the quoting (word, "-" word, command word, double
// quotes), byte 1 the area size (0: a full command-line area), the rest is
// the value up to the first NUL.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "plugin/bounded_text.h"
#include "plugin/shell_quote.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

bool isPlain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && strchr("_./:=@%+,-", c) != nullptr);
}

bool isNameByte(unsigned char c, bool first) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!first && c >= '0' && c <= '9');
}

// Reads one word starting at *pos the way the shell does, for the forms the
// quoting may produce; stops at an unquoted blank or the end.  False for
// anything the shell would not pass on literally: an unquoted byte outside
// the plain set, an expansion inside double quotes, an unclosed quote.
// *assignment is set when the word would be taken as a variable assignment
// had it been the first of a command (a name and "=" before any quote).
bool readWord(const std::string &line, size_t *pos, std::string *word, bool *assignment) {
    word->clear();
    *assignment = false;
    size_t i = *pos;
    bool quotedYet = false;
    size_t nameLength = 0;
    bool nameOk = true;
    while (i < line.size() && line[i] != ' ') {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '\'') {
            quotedYet = true;
            size_t close = line.find('\'', i + 1);
            if (close == std::string::npos) return false;
            word->append(line, i + 1, close - i - 1);
            i = close + 1;
        } else if (c == '"') {
            quotedYet = true;
            for (++i;; ++i) {
                if (i >= line.size()) return false;
                char d = line[i];
                if (d == '"') break;
                if (d == '$' || d == '`') return false;
                if (d == '\\' && i + 1 < line.size()) {
                    char e = line[i + 1];
                    if (e == '\n') { ++i; continue; }  // a line continuation vanishes
                    if (strchr("$`\"\\", e)) { word->push_back(e); ++i; continue; }
                }
                word->push_back(d);
            }
            ++i;
        } else if (c == '\\') {
            // Outside quotes a backslash takes the next byte as it is.
            if (i + 1 >= line.size()) return false;
            quotedYet = true;
            if (line[i + 1] != '\n') word->push_back(line[i + 1]);
            i += 2;
        } else {
            if (!isPlain(c)) return false;
            if (!quotedYet && nameOk) {
                if (c == '=' && nameLength > 0) *assignment = true;
                if (isNameByte(c, nameLength == 0)) ++nameLength;
                else nameOk = false;
            }
            if (*assignment) nameOk = false;
            word->push_back(static_cast<char>(c));
            ++i;
        }
    }
    *pos = i;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    int mode = data[0] % 4;
    size_t areaSize = data[1] == 0 ? dsweep::kLineArea : data[1];
    std::string value(reinterpret_cast<const char *>(data + 2), size - 2);
    value.resize(strlen(value.c_str()));
    const char *prefix = mode == 1 ? "-" : "";

    // The quoted text, between two plain words so that its end shows.
    static char area[dsweep::kLineArea];
    dsweep::BoundedText out(area, areaSize);
    if (!out.append("x ")) return 0;
    bool ok = mode == 3 ? dsweep::appendDoubleQuoted(out, value.c_str())
                        : dsweep::appendShellWord(out, prefix, value.c_str(), mode == 2);
    if (!ok) {
        // Refused: marked for good, so that the caller never runs it, and
        // what it held before is still there.
        if (!out.overflowed() || out.append("") || strncmp(out.text(), "x ", 2) != 0) fail();
        return 0;
    }
    if (out.overflowed() || strlen(out.text()) != out.length()) fail();
    if (!out.append(" y")) return 0;

    std::string line(out.text(), out.length());
    std::string expected = std::string(prefix) + value;
    std::string word;
    bool assignment = false;
    size_t pos = 0;
    if (!readWord(line, &pos, &word, &assignment) || word != "x" || pos >= line.size()) fail();
    ++pos;
    size_t start = pos;
    if (!readWord(line, &pos, &word, &assignment) || word != expected) fail();
    if (mode == 2 && assignment) fail();  // a command word that would only set a variable
    if (line.compare(pos, std::string::npos, " y") != 0) fail();

    std::string quoted = line.substr(start, pos - start);
    if (mode == 3) {
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') fail();
    } else if (dsweep::isPlainWord(expected.c_str()) &&
               !(mode == 2 && expected.find('=') != std::string::npos)) {
        if (quoted != expected) fail();  // plain words stay as written
    }
    return 0;
}
