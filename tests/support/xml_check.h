// Well-formedness check for what the library sends: every test that looks
// at the bytes on the wire runs them through a real XML parser (libexpat)
// as well as comparing them.  nextCheckedMessage reads the agent's next
// message and checks it in one step.
#ifndef ZUN_TESTS_SUPPORT_XML_CHECK_H
#define ZUN_TESTS_SUPPORT_XML_CHECK_H

#include <string>

#include "tests/support/fake_agent.h"

namespace testsupport {

// True when message is one well-formed XML document.  A final line feed
// (the message terminator) is allowed after the root element.  On failure
// *error, when given, receives the parser's reason and position.
bool isWellFormedXml(const std::string &message, std::string *error = nullptr);

// The next message the agent received, with a test failure when nothing
// came or it is not well formed.  "" when nothing came.
std::string nextCheckedMessage(FakeAgent &agent);

}  // namespace testsupport

#endif
