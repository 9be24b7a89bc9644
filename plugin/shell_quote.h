// Quoting for the system shell: every value that reaches the shell from
// outside arrives at the child as exactly one argument with exactly its
// bytes, and no character of it can change the command.
#ifndef ZUN_PLUGIN_SHELL_QUOTE_H
#define ZUN_PLUGIN_SHELL_QUOTE_H

#include "plugin/bounded_text.h"

namespace dsweep {

// True when every byte of text is a letter, digit or one of _ . / : = @ % + , -
// (and it is not empty): such a word means itself to the shell.
bool isPlainWord(const char *text);

// Appends prefix followed by value as one shell word: as written when the
// whole is plain, else in single quotes.  A command word (the first of the
// line) is quoted when it contains "=", which would make it an assignment.
bool appendShellWord(BoundedText &out, const char *prefix, const char *value,
                     bool commandWord = false);

// Appends value in double quotes, with a backslash before $ ` " and \.
bool appendDoubleQuoted(BoundedText &out, const char *value);

}  // namespace dsweep

#endif
