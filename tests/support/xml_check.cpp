/*
 * Runs a message through a fresh expat parser as one complete document, and wraps that check in
 * gtest expectations, so a bad message fails the calling test without ending it.
 */
#include "tests/support/xml_check.h"

#include <expat.h>
#include <gtest/gtest.h>

namespace testsupport {

bool isWellFormedXml(const std::string &message, std::string *error) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        if (error) *error = "cannot create parser";
        return false;
    }
    bool ok = XML_Parse(parser, message.data(), static_cast<int>(message.size()), 1) ==
              XML_STATUS_OK;
    // The reason and the position live in the parser, so they are read before it is freed.
    if (!ok && error) {
        *error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(parser)) + " column " +
                 std::to_string(XML_GetCurrentColumnNumber(parser));
    }
    XML_ParserFree(parser);
    return ok;
}

std::string nextCheckedMessage(FakeAgent &agent) {
    std::string m;
    EXPECT_TRUE(agent.nextMessage(&m)) << "nothing sent";
    std::string error;
    EXPECT_TRUE(isWellFormedXml(m, &error)) << error << "\n" << m;
    return m;
}

}  // namespace testsupport
