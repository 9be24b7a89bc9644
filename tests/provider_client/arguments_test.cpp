// Arguments the functions cannot take: a null where a text or array is
// needed, a negative count.  Each is refused with the code the function
// gives for bad arguments, sends nothing and changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "zun/cp.h"
#include "provider_client/cp_internal.h"
#include "tests/provider_client/connected_client.h"
#include "tests/support/trace_capture.h"

namespace {

using cptest::ConnectedClient;

class Arguments : public ConnectedClient {};

TEST_F(Arguments, AreRefusedWithTheFunctionsCodeAndChangeNothing) {
    dataRequest("7");
    taskRequest("t");
    const char *row[] = {"a", "b"};
    const char *portAndNull[] = {"CP_PORT=1", nullptr};
    struct Case {
        const char *name;
        std::function<int()> call;
        int code;
    };
    const Case cases[] = {
        {"wait without an address", [] { return cp_WaitForRequest(nullptr); }, CP_ERR_STATE},
        {"row without values", [] { return cp_SetAttributeValues(nullptr, 2, "7"); }, CP_ERR_NOT_OUTSTANDING},
        {"row of a negative count", [&] { return cp_SetAttributeValues(row, -1, "7"); }, CP_ERR_NOT_OUTSTANDING},
        {"event without values", [&] { return cp_SendEventData(nullptr, 1, &epoch); }, CP_ERR_UNKNOWN_HANDLE},
        {"subnode event of a negative count",
         [&] { return cp_SendSubnodeEventData(row, -1, &epoch, "n"); }, CP_ERR_UNKNOWN_HANDLE},
        {"task of a negative instance count",
         [&] { return cp_SendTaskRCWithOutput(0, "t", row, -1, row, 2); }, CP_ERR_NOT_OUTSTANDING},
        {"task of a negative output count",
         [&] { return cp_SendTaskRCWithOutput(0, "t", nullptr, 0, row, -2); }, CP_ERR_NOT_OUTSTANDING},
        // Refused before the open closes the connection that stands.
        {"open with a null property", [&] { return cp_OpenConnectionWithProperties(portAndNull, 2); },
         CP_ERR_NO_PORT},
        {"open with a negative count", [&] { return cp_OpenConnectionWithProperties(portAndNull, -1); },
         CP_ERR_NO_PORT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TraceCapture trace("error");
        EXPECT_EQ(c.code, c.call());
        EXPECT_TRUE(trace.contains("Argument refused: ")) << trace.all();
    }
    EXPECT_EQ(2, cplib::outstandingRequests->size());
    expectNothingSent();  // still connected, too

    // The same requests are answered as ever; null arrays with nothing to
    // read are no error.
    EXPECT_EQ(CP_OK, cp_SetAttributeValues(nullptr, 0, "7"));
    EXPECT_EQ(CP_OK, cp_SendData("7"));
    EXPECT_EQ("<dataResponse id=\"7\"><attrGroup name=\"Epoch\"><in><al></al></in></attrGroup>"
              "</dataResponse>\n",
              sent());
    EXPECT_EQ(CP_OK, cp_SendTaskRCWithOutput(0, "t", nullptr, 3, nullptr, 0));
    EXPECT_EQ("<taskResponse id=\"t\" rc=\"0\"/>\n", sent());
}

TEST_F(Arguments, AGroupWithoutANameIsNotRegistered) {
    cp_CloseConnection();
    cp_setPort(agent.port());
    ASSERT_EQ(CP_OK, cp_OpenConnection());
    ASSERT_TRUE(agent.waitForConnection(5000, ++connections));
    testsupport::TraceCapture trace("error");
    EXPECT_EQ(CP_ERR_STATE, cp_RegisterAttrGroup(nullptr, 1, &epoch));
    EXPECT_TRUE(trace.contains("Argument refused: a null group name"));
    EXPECT_EQ(0, cplib::agHash->size());
    ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("Epoch", 1, &epoch));
    ASSERT_EQ(CP_OK, cp_RegistrationComplete());
    EXPECT_NE(std::string::npos, agent.nextMessage().find("Epoch"));
}

}  // namespace
