#include "tests/support/trace_file.h"

namespace testsupport {

std::string joinTraceLines(const std::string &fileText) {
    std::string out;
    size_t pos = 0;
    while (pos < fileText.size()) {
        size_t eol = fileText.find('\n', pos);
        if (eol == std::string::npos) eol = fileText.size();
        std::string line = fileText.substr(pos, eol - pos);
        pos = eol + 1;
        // Time, process, thread and function come first.
        size_t text = 0;
        for (int field = 0; field < 4 && text != std::string::npos; ++field) {
            text = line.find(' ', text);
            if (text != std::string::npos) ++text;
        }
        if (!out.empty() && text != std::string::npos && line.compare(text, 2, "+ ") == 0) {
            out += line.substr(text + 2) + "\n";  // the line end above is the message's own
        } else {
            out += line + "\n";
        }
    }
    return out;
}

}  // namespace testsupport
