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

// A JSON string literal, quotes included, always UTF-8: a byte that is not
// part of a UTF-8 character is written \u00XX (the only \u0080 to \u00ff
// escapes written, characters themselves pass as they are) and sets
// *undecodable.
std::string jsonString(const std::string &value, bool *undecodable = nullptr);

// A text on one line for a terminal: C0 and C1 control characters and
// bytes that are not part of a UTF-8 character shown as escapes (\n, \xHH,
// \u0085).
std::string visible(const std::string &text);

// How a UTF-8 sequence led by u goes on: the continuation bytes it needs
// and the range of the first of them (the rest take 0x80 to 0xBF).  False
// for a byte that leads no character: surrogates, overlong forms and
// values past U+10FFFF are none.
bool utf8Lead(unsigned char u, int &need, unsigned char &lo, unsigned char &hi);

}  // namespace agentsim

#endif
