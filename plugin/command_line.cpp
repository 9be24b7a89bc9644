/*
 * Builds the command to run and the copy to trace in step: each append adds one piece to both
 * texts, and only the two secret forms write something different to the copy.
 */
#include "plugin/command_line.h"

#include "plugin/shell_quote.h"

namespace dsweep {

// Both texts write into arrays of this same object, so it must stay where it was built.
CommandLine::CommandLine()
    : real_(realArea_, sizeof realArea_), shown_(shownArea_, sizeof shownArea_) {}

void CommandLine::appendText(const char *text) {
    real_.append(text);
    shown_.append(text);
}

void CommandLine::appendWord(const char *prefix, const char *value, bool commandWord) {
    appendShellWord(real_, prefix, value, commandWord);
    appendShellWord(shown_, prefix, value, commandWord);
}

void CommandLine::appendQuoted(const char *value) {
    appendDoubleQuoted(real_, value);
    appendDoubleQuoted(shown_, value);
}

void CommandLine::appendSecretQuoted(const char *value) {
    appendDoubleQuoted(real_, value);
    shown_.append("\"****\"");
}

void CommandLine::appendSecretWord(const char *value) {
    appendShellWord(real_, "", value);
    shown_.append("****");
}

}  // namespace dsweep
