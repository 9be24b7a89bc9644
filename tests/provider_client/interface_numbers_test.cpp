// The numbers a provider compiled against the header carries: return codes,
// request kinds and the offsets of the request records' fields.  They may
// never change, so they are written here as numbers, not as the header's
// names.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "provider_client/cp_internal.h"
#include "tests/provider_client/connected_client.h"
#include "tests/support/child_process.h"
#include "tests/support/failing_alloc.h"
#include "tests/support/fake_agent.h"
#include "tests/support/sleep_recorder.h"
#include "zun/cp.h"

namespace {

TEST(InterfaceNumbers, ReturnCodesAndRequestKindsKeepTheirValues) {
    struct Case {
        const char *name;
        int value, number;
    } cases[] = {
        {"CP_OK", CP_OK, 0},
        {"CP_ERR_NO_PORT", CP_ERR_NO_PORT, -1},
        {"CP_ERR_CONNECT", CP_ERR_CONNECT, -2},
        {"CP_ERR_STATE", CP_ERR_STATE, -4},
        {"CP_ERR_WRITE", CP_ERR_WRITE, -5},
        {"CP_ERR_UNKNOWN_HANDLE", CP_ERR_UNKNOWN_HANDLE, -8},
        {"CP_ERR_NOT_OUTSTANDING", CP_ERR_NOT_OUTSTANDING, -9},
        {"CP_ERR_NO_MEMORY", CP_ERR_NO_MEMORY, -10},
        {"CP_SHUTDOWN", CP_SHUTDOWN, 0},
        {"CP_COLLECTDATA", CP_COLLECTDATA, 1},
        {"CP_TASKREQUEST", CP_TASKREQUEST, 2},
        {"CP_REQUESTSTARTED", CP_REQUESTSTARTED, 3},
        {"CP_REQUESTSTOPPED", CP_REQUESTSTOPPED, 4},
    };
    for (const Case &c : cases) EXPECT_EQ(c.number, c.value) << c.name;
}

// What the calls return and the wait hands out, as numbers.
using InterfaceNumbersOnTheWire = cptest::ConnectedClient;

TEST_F(InterfaceNumbersOnTheWire, RequestsArriveAsTheirKindNumbers) {
    struct Case {
        const char *message;
        int kind;
    } cases[] = {
        {"<dataRequest id=\"d1\"><attrGroup name=\"Epoch\"/></dataRequest>\n", 1},
        {"<taskRequest id=\"t1\"><task command=\"c\"/></taskRequest>\n", 2},
        {"<startRequestInfo requestStartedID=\"s1\" ag=\"Epoch\"/>\n", 3},
        {"<stopRequestInfo requestStartedID=\"s1\" ag=\"Epoch\"/>\n", 4},
        {"<shutdown/>\n", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.kind, request(c.message)->type) << c.message;
}

TEST_F(InterfaceNumbersOnTheWire, CallsReturnTheirCodeNumbers) {
    int unregistered = 0;
    const char *row[] = {"v"};
    dataRequest("d1");
    EXPECT_EQ(0, cp_SetAttributeValues(row, 1, "d1"));
    EXPECT_EQ(0, cp_SendData("d1"));
    EXPECT_EQ(-9, cp_SendData("d1")) << "an answer to an id no longer outstanding";
    EXPECT_EQ(-9, cp_SetAttributeValues(row, 1, "never"));
    EXPECT_EQ(-9, cp_SendError(3, "never"));
    EXPECT_EQ(-8, cp_SendEventData(row, 1, &unregistered));
    EXPECT_EQ(-8, cp_SendEventError(1, &unregistered));
    EXPECT_EQ(-4, cp_RegisterAttrGroup("Late", 1, &unregistered)) << "after the registration";

    dataRequest("d2");
    std::string big(8192, 'v');
    const char *bigRow[] = {big.c_str()};
    testing::internal::CaptureStdout();  // the out-of-memory line
    {
        testsupport::FailingAlloc fail(1, true);
        EXPECT_EQ(-10, cp_SetAttributeValues(bigRow, 1, "d2")) << "the buffer cannot grow";
    }
    EXPECT_EQ(-10, cp_SendData("d2")) << "the buffer has lost its storage";
    testing::internal::GetCapturedStdout();

    dataRequest("d3", "Epoch_All");
    cplib::clientSocket->closeSocket();  // every send fails from here
    EXPECT_EQ(-5, cp_SendData("d3"));

    cp_CloseConnection();
    EXPECT_EQ(-4, cp_SendData("d1")) << "after the close";
    EXPECT_EQ(-4, cp_RegistrationComplete());
}

TEST(InterfaceNumbers, OpenReturnsItsCodeNumbers) {
    RUN_IN_CHILD({
        cp_setPort(-1);  // look the port up again
        unsetenv("CP_PORT");
        EXPECT_EQ(-1, cp_OpenConnection()) << "no port anywhere";
        testsupport::FakeAgent refusing(false);
        cp_setPort(refusing.port());
        testsupport::SleepRecorder sleeps;  // the retries return at once
        EXPECT_EQ(-2, cp_OpenConnection()) << "nobody accepts";
        cp_CloseConnection();
    });
}

// Natural alignment, as the platform's C compiler lays records out: each
// field at the next multiple of its size.
std::vector<size_t> offsetsOf(const std::vector<size_t> &sizes) {
    std::vector<size_t> offsets;
    size_t at = 0;
    for (size_t size : sizes) {
        at = (at + size - 1) / size * size;
        offsets.push_back(at);
        at += size;
    }
    return offsets;
}

TEST(InterfaceNumbers, RecordFieldsSitWhereTheDeclaredOrderPutsThem) {
    // Pointers and int are 32 bits wide on the target; the same rule gives
    // the native layout from the native word size.
    const size_t P = sizeof(void *), I = 4, B = 1;
    ASSERT_EQ(I, sizeof(int));
    ASSERT_EQ(B, sizeof(bool));

    std::vector<size_t> request = {
        offsetof(cp_Request, handle),          offsetof(cp_Request, type),
        offsetof(cp_Request, requestID),       offsetof(cp_Request, requestStartedID),
        offsetof(cp_Request, requestInfo),     offsetof(cp_Request, taskRequest),
        offsetof(cp_Request, shuttingDown),    offsetof(cp_Request, subnode),
        offsetof(cp_Request, taskRequestUser)};
    EXPECT_EQ(offsetsOf({P, I, P, P, P, P, B, P, P}), request);
    EXPECT_EQ((offsetsOf({P, I, P, P, P, P, B, P, P}).back() + P), sizeof(cp_Request));

    std::vector<size_t> info = {offsetof(cp_RequestInfo, name), offsetof(cp_RequestInfo, value),
                                offsetof(cp_RequestInfo, op), offsetof(cp_RequestInfo, logOp),
                                offsetof(cp_RequestInfo, next)};
    EXPECT_EQ(offsetsOf({P, P, P, P, P}), info);
    EXPECT_EQ(5 * P, sizeof(cp_RequestInfo));

    if (P == 4) {
        // The target's own numbers, as a provider built for it reads them.
        EXPECT_EQ((std::vector<size_t>{0, 4, 8, 12, 16, 20, 24, 28, 32}), request);
        EXPECT_EQ(36u, sizeof(cp_Request));
    }
}

}  // namespace
