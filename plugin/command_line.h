// The command line and, built beside it piece by piece, the copy that is
// traced: the same text, except that every password value shows as "****".
#ifndef ZUN_PLUGIN_COMMAND_LINE_H
#define ZUN_PLUGIN_COMMAND_LINE_H

#include "plugin/bounded_text.h"

namespace dsweep {

class CommandLine {
public:
    CommandLine();
    CommandLine(const CommandLine &) = delete;
    CommandLine &operator=(const CommandLine &) = delete;

    // Text that needs no quoting (the fixed parts of the line).
    void appendText(const char *text);
    // prefix + value as one shell word.
    void appendWord(const char *prefix, const char *value, bool commandWord = false);
    // value in double quotes.
    void appendQuoted(const char *value);
    // A password value: quoted (or as one word) in the command, "****" in
    // the traced copy.
    void appendSecretQuoted(const char *value);
    void appendSecretWord(const char *value);

    const char *command() const { return real_.text(); }
    const char *shown() const { return shown_.text(); }
    // True when the command did not fit its area.
    bool overflowed() const { return real_.overflowed() || shown_.overflowed(); }

private:
    char realArea_[kLineArea];
    // Each "****" is at most four bytes longer than the quoted value it
    // stands for, so twice the area always holds the copy of a line that fits.
    char shownArea_[2 * kLineArea];
    BoundedText real_;
    BoundedText shown_;
};

}  // namespace dsweep

#endif
