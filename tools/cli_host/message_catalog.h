// The host's message catalog: message files in one directory, each a list
// of <message id="NNNX">text</message> elements whose texts name their
// parameters %1, %2, ...
#ifndef ZUN_HOST_MESSAGE_CATALOG_H
#define ZUN_HOST_MESSAGE_CATALOG_H

#include <string>

namespace host {

// The directory named by CLI_HOST_MESSAGES, else "messages" beside the
// host executable.
std::string messageDirectory();

// The text of key ("102E") in the file's content, entities decoded; false
// when the file has no such message.
bool findMessageText(const std::string &content, const std::string &key, std::string *text);

// text with each %N replaced by parameter N (1-based; empty when missing).
std::string fillParameters(const std::string &text, char **params, int count);

}  // namespace host

#endif
