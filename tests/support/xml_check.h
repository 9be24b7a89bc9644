// Well-formedness check for what the library sends: every test that looks
// at the bytes on the wire runs them through a real XML parser (libexpat)
// as well as comparing them.
#ifndef ZUN_TESTS_SUPPORT_XML_CHECK_H
#define ZUN_TESTS_SUPPORT_XML_CHECK_H

#include <string>

namespace testsupport {

// True when message is one well-formed XML document.  A final line feed
// (the message terminator) is allowed after the root element.  On failure
// *error, when given, receives the parser's reason and position.
bool isWellFormedXml(const std::string &message, std::string *error = nullptr);

}  // namespace testsupport

#endif
