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
#include "fuzz/shell_words.h"

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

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
    if (!fuzzshell::readWord(line, &pos, &word, &assignment) || word != "x" || pos >= line.size()) fail();
    ++pos;
    size_t start = pos;
    if (!fuzzshell::readWord(line, &pos, &word, &assignment) || word != expected) fail();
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
