// Fixture for the request and response tests: the library connected to a
// fake agent with the groups "Epoch" and "Epoch_All" registered and the
// registration message consumed.  Every message read back from the agent is
// also checked to be well-formed XML.
#ifndef ZUN_TESTS_PROVIDER_CLIENT_CONNECTED_CLIENT_H
#define ZUN_TESTS_PROVIDER_CLIENT_CONNECTED_CLIENT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zun/cp.h"
#include "tests/support/fake_agent.h"
#include "tests/support/xml_check.h"

namespace cptest {

struct RequestDeleter {
    void operator()(cp_Request *r) const { cp_FreeRequest(r); }
};
using RequestPtr = std::unique_ptr<cp_Request, RequestDeleter>;

class ConnectedClient : public ::testing::Test {
protected:
    void SetUp() override { connect(); }
    void TearDown() override { cp_CloseConnection(); }

    // (Re)connects: a new connection, bytes not yet read on the old one gone.
    void connect() {
        cp_CloseConnection();
        cp_setPort(agent.port());
        ASSERT_EQ(CP_OK, cp_OpenConnection());
        ASSERT_TRUE(agent.waitForConnection(5000, ++connections));
        ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("Epoch", 1, &epoch));
        ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("Epoch_All", 1, &epochAll));
        ASSERT_EQ(CP_OK, cp_RegistrationComplete());
        ASSERT_NE("", agent.nextMessage());
    }

    // Sends bytes as the agent and waits for the request they make.
    RequestPtr request(const std::string &bytes) {
        EXPECT_TRUE(agent.send(bytes));
        cp_Request *r = nullptr;
        EXPECT_EQ(CP_OK, cp_WaitForRequest(&r));
        EXPECT_NE(nullptr, r);
        return RequestPtr(r);
    }

    // A data request for a group, accepted as outstanding.
    void dataRequest(const char *id, const char *group = "Epoch") {
        RequestPtr r = request(std::string("<dataRequest id=\"") + id + "\"><attrGroup name=\"" +
                               group + "\"/></dataRequest>\n");
        ASSERT_EQ(CP_COLLECTDATA, r->type);
    }
    void taskRequest(const char *id) {
        RequestPtr r = request(std::string("<taskRequest id=\"") + id +
                               "\"><task command=\"c\"/></taskRequest>\n");
        ASSERT_EQ(CP_TASKREQUEST, r->type);
    }

    // The next message the library sent, checked to be well-formed.
    std::string sent() { return testsupport::nextCheckedMessage(agent); }

    // Proves that nothing was sent since the last message read: a marker
    // event must be the very next message.
    void expectNothingSent() {
        ASSERT_EQ(CP_OK, cp_SendEventError(999, &epoch));
        EXPECT_EQ("<pureEvent><attrGroup name=\"Epoch\"><error rc=\"999\"/></attrGroup></pureEvent>\n",
                  sent());
    }

    testsupport::FakeAgent agent;
    int epoch = 0;
    int epochAll = 0;
    int connections = 0;
};

}  // namespace cptest

#endif
