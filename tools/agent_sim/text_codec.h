// Text conversions of the agent simulator: the backslash escapes of script
// texts, XML attribute escaping for the requests it sends, and JSON string
// quoting for its machine-readable output.
#ifndef ZUN_AGENT_TEXT_CODEC_H
#define ZUN_AGENT_TEXT_CODEC_H

#include <string>

namespace agentsim {

// Decodes \n \r \t \\ and \xHH; any other backslash stands for itself.
// False (with a reason in error) on a \x without two hex digits.
bool decodeEscapes(const std::string &in, std::string &out, std::string &error);

// Escapes a value for a double-quoted XML attribute.  Line feeds, carriage
// returns and tabs become character references so that they survive
// attribute-value normalisation and never form a message terminator.
std::string xmlAttribute(const std::string &value);

// A JSON string literal, quotes included.  Bytes above 127 pass unchanged.
std::string jsonString(const std::string &value);

}  // namespace agentsim

#endif
