// Text conversions of the agent simulator, all in one place: the backslash
// escapes of script texts, XML attribute escaping for the requests it sends,
// JSON string quoting for its machine-readable output and the escaped form
// of control bytes in what it shows people.
#ifndef ZUN_AGENT_TEXT_CODEC_H
#define ZUN_AGENT_TEXT_CODEC_H

#include <string>

namespace agentsim {

// Decodes \n \r \t \\ and \xHH; any other backslash stands for itself.
// False (with a reason in error) on a \x without two hex digits.
bool decodeEscapes(const std::string &in, std::string &out, std::string &error);

// The inverse of decodeEscapes: line feeds, carriage returns, tabs and
// backslashes as \n \r \t \\, other control bytes and # as \xHH.
std::string encodeEscapes(const std::string &in);

// Escapes a value for a double-quoted XML attribute.  Line feeds, carriage
// returns and tabs become character references so that they survive
// attribute-value normalisation and never form a message terminator.
std::string xmlAttribute(const std::string &value);

// A JSON string literal, quotes included.  Bytes above 127 pass unchanged.
std::string jsonString(const std::string &value);

// A text on one line, with control bytes shown as escapes.
std::string visible(const std::string &text);

}  // namespace agentsim

#endif
