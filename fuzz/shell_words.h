// A model of how the system shell reads the words of a command line, for
// the forms the plug-in's quoting produces (plain words, single quotes,
// double quotes with backslashes, backslash escapes): the fuzz targets read a
// built command back with it and compare the words with the intended ones.
#ifndef ZUN_FUZZ_SHELL_WORDS_H
#define ZUN_FUZZ_SHELL_WORDS_H

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

namespace fuzzshell {

inline bool isPlain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && strchr("_./:=@%+,-", c) != nullptr);
}

inline bool isNameByte(unsigned char c, bool first) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!first && c >= '0' && c <= '9');
}

// Reads one word starting at *pos the way the shell does, for the forms the
// quoting may produce; stops at an unquoted blank or the end.  False for
// anything the shell would not pass on literally: an unquoted byte outside
// the plain set, an expansion inside double quotes, an unclosed quote.
// *assignment is set when the word would be taken as a variable assignment
// had it been the first of a command (a name and "=" before any quote).
inline bool readWord(const std::string &line, size_t *pos, std::string *word, bool *assignment,
                     const char *alsoPlain = nullptr) {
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
            if (!isPlain(c) && !(c != '\0' && alsoPlain && strchr(alsoPlain, c))) return false;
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

// Splits a whole command line into its words (separated by runs of
// blanks).  False when some word is not literal (see readWord);
// *firstIsAssignment tells whether the first word would only set a variable.
// alsoPlain: bytes accepted unquoted besides the plain ones (a traced copy's
// "****" is read, not run).
inline bool splitWords(const std::string &line, std::vector<std::string> *words,
                       bool *firstIsAssignment, const char *alsoPlain = nullptr) {
    words->clear();
    *firstIsAssignment = false;
    size_t pos = 0;
    while (pos < line.size()) {
        if (line[pos] == ' ') {
            ++pos;
            continue;
        }
        std::string word;
        bool assignment = false;
        if (!readWord(line, &pos, &word, &assignment, alsoPlain)) return false;
        if (words->empty()) *firstIsAssignment = assignment;
        words->push_back(word);
    }
    return true;
}

}  // namespace fuzzshell

#endif
