// The request wait: kind precedence, rejected messages, filter conditions,
// the outstanding entries it makes and the record it hands out.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "zun/cp.h"
#include "provider_client/cp_internal.h"
#include "tests/provider_client/connected_client.h"
#include "tests/support/failing_alloc.h"
#include "tests/support/trace_capture.h"

namespace {

using cptest::ConnectedClient;
using cptest::RequestPtr;

class RequestWait : public ConnectedClient {};

std::string orNull(const char *s) { return s ? s : "<null>"; }

std::vector<std::string> filters(const cp_Request &r) {
    std::vector<std::string> got;
    for (const cp_RequestInfo *n = r.requestInfo; n; n = n->next)
        got.push_back(orNull(n->name) + "=" + orNull(n->value) + " " + orNull(n->op) + " " +
                      orNull(n->logOp));
    return got;
}

int outstandingCount() { return cplib::outstandingRequests->size(); }

// One or more messages and the record that the one wait makes of them.
// group: 'e' Epoch, 'a' Epoch_All, '-' no handle.
struct KindCase {
    const char *bytes;
    int type;
    char group;
    const char *requestID;
    const char *requestStartedID;
    bool shuttingDown;
    int outstanding;  // entries added
};

const KindCase kKindCases[] = {
    {"<dataRequest id=\"d1\" requestStartedID=\"s1\"><attrGroup name=\"Epoch\"/></dataRequest>\n",
     CP_COLLECTDATA, 'e', "d1", "s1", false, 1},
    {"<dataRequest id=\"d2\"><attrGroup name=\"Epoch_All\"/></dataRequest>\n", CP_COLLECTDATA,
     'a', "d2", "<null>", false, 1},
    {"<taskRequest id=\"t1\"><task command=\"c\"/></taskRequest>\n", CP_TASKREQUEST, '-', "t1",
     "<null>", false, 1},
    {"<startRequestInfo requestStartedID=\"s2\" ag=\"Epoch\"/>\n", CP_REQUESTSTARTED, 'e',
     "<null>", "s2", false, 0},
    {"<stopRequestInfo requestStartedID=\"s3\" ag=\"Epoch_All\" shuttingDown=\"TRUE\"/>\n",
     CP_REQUESTSTOPPED, 'a', "<null>", "s3", true, 0},
    {"<stopRequestInfo requestStartedID=\"s4\" ag=\"Epoch\"/>\n", CP_REQUESTSTOPPED, 'e',
     "<null>", "s4", false, 0},
    {"<shutdown/>\n", CP_SHUTDOWN, '-', "<null>", "<null>", false, 0},
    // Precedence: data, task, started, stopped, shutdown.
    {"<m><shutdown/><dataRequest id=\"d3\"><attrGroup name=\"Epoch\"/></dataRequest></m>\n",
     CP_COLLECTDATA, 'e', "d3", "<null>", false, 1},
    {"<m><startRequestInfo ag=\"Epoch\"/><taskRequest id=\"t2\"/></m>\n", CP_TASKREQUEST, '-',
     "t2", "<null>", false, 1},
    {"<m><stopRequestInfo ag=\"Epoch\"/><startRequestInfo ag=\"Epoch_All\" "
     "requestStartedID=\"s5\"/></m>\n",
     CP_REQUESTSTARTED, 'a', "<null>", "s5", false, 0},
    {"<m><shutdown/><stopRequestInfo ag=\"Epoch\"/></m>\n", CP_REQUESTSTOPPED, 'e', "<null>",
     "<null>", false, 0},
    // A stop for an unregistered group still ends the wait, as a shutdown
    // without handle that keeps shuttingDown.
    {"<stopRequestInfo requestStartedID=\"s6\" ag=\"Other\" shuttingDown=\"true\"/>\n",
     CP_SHUTDOWN, '-', "<null>", "<null>", true, 0},
    // The winning kind is rejected (unregistered group, no group, no id):
    // the wait goes on to the next message.
    {"<m><dataRequest id=\"x\"><attrGroup name=\"Other\"/></dataRequest><shutdown/></m>\n"
     "<dataRequest id=\"d4\"><attrGroup name=\"Epoch\"/></dataRequest>\n",
     CP_COLLECTDATA, 'e', "d4", "<null>", false, 1},
    {"<dataRequest id=\"x\"/>\n<startRequestInfo ag=\"Other\"/>\n<foo/>\n"
     "<startRequestInfo ag=\"Epoch\" requestStartedID=\"s7\"/>\n",
     CP_REQUESTSTARTED, 'e', "<null>", "s7", false, 0},
    {"<dataRequest><attrGroup name=\"Epoch\"/></dataRequest>\n<taskRequest/>\n"
     "<taskRequest id=\"t3\"/>\n",
     CP_TASKREQUEST, '-', "t3", "<null>", false, 1},
    // A message cut off mid-way counts as far as it got.
    {"<dataRequest id=\"d5\"><attrGroup name=\"Epoch\"/><x y=>\n", CP_COLLECTDATA, 'e', "d5",
     "<null>", false, 1},
};

TEST_F(RequestWait, DecidesTheKindByPrecedence) {
    for (const KindCase &c : kKindCases) {
        SCOPED_TRACE(c.bytes);
        int before = outstandingCount();
        RequestPtr r = request(c.bytes);
        ASSERT_TRUE(r);
        EXPECT_EQ(c.type, r->type);
        const void *handle = c.group == 'e' ? &epoch : c.group == 'a' ? &epochAll : nullptr;
        EXPECT_EQ(handle, r->handle);
        EXPECT_EQ(c.requestID, orNull(r->requestID));
        EXPECT_EQ(c.requestStartedID, orNull(r->requestStartedID));
        EXPECT_EQ(c.shuttingDown, r->shuttingDown);
        EXPECT_EQ(before + c.outstanding, outstandingCount());
    }
    // Rejected messages got no answer.
    expectNothingSent();
}

TEST_F(RequestWait, TracesRejectedMessages) {
    // Each line with its level: E error, D detail.
    const std::vector<std::string> lines = {
        "D Got data request for attribute group Other",
        "E Requested attribute group was not registered for!!!",
        "D Got data request for attribute group <null>",
        "E Requested attribute group was not registered for!!!",
        "D Got request start for attribute group Other",
        "E Requested attribute group <Other> was not registered!!!",
        "D Got request start for attribute group <null>",
        "E Requested attribute group <<null>> was not registered!!!",
        "E Unrecognized request type",
        "D Got request stop for attribute group Epoch",
        "D Agent is not in the process of shutting down.",
    };
    for (const char *levels : {"all", "error"}) {
        SCOPED_TRACE(levels);
        std::vector<std::string> want;
        for (const std::string &l : lines)
            if (l[0] == 'E' || levels[0] == 'a') want.push_back(l.substr(2));
        testsupport::TraceCapture trace(levels);
        RequestPtr r = request(
            "<dataRequest id=\"x\"><attrGroup name=\"Other\"/></dataRequest>\n"
            "<dataRequest id=\"y\"/>\n<startRequestInfo ag=\"Other\"/>\n<startRequestInfo/>\n"
            "<foo/>\n<stopRequestInfo ag=\"Epoch\"/>\n");
        EXPECT_EQ(CP_REQUESTSTOPPED, r->type);
        EXPECT_EQ(want, trace.messages("cp_WaitForRequest"));
    }
}

TEST_F(RequestWait, RequestWithoutIdIsRejected) {
    testsupport::TraceCapture trace;
    RequestPtr r = request(
        "<dataRequest><attrGroup name=\"Epoch\"/></dataRequest>\n"
        "<taskRequest><task command=\"c\"/></taskRequest>\n"
        "<dataRequest id=\"\"><attrGroup name=\"Epoch\"/></dataRequest>\n");
    // The empty id is an id; the two without one made no entry.
    EXPECT_EQ(CP_COLLECTDATA, r->type);
    EXPECT_STREQ("", r->requestID);
    EXPECT_EQ(1, outstandingCount());
    std::vector<std::string> handler = trace.messages("ClientRequestXMLHandler::startElement");
    int idIsNull = 0;
    for (const std::string &m : handler) idIsNull += m == "id is null";
    EXPECT_EQ(2, idIsNull);
}

TEST_F(RequestWait, CopiesTheTaskAndItsUser) {
    RequestPtr r = request(
        "<taskRequest id=\"t\" subnode=\"n1\"><task command=\"restart &amp; log\" "
        "user=\"ops\"/></taskRequest>\n");
    EXPECT_EQ(CP_TASKREQUEST, r->type);
    EXPECT_EQ(nullptr, r->handle);
    EXPECT_STREQ("restart & log", r->taskRequest);
    EXPECT_STREQ("ops", r->taskRequestUser);
    EXPECT_STREQ("n1", r->subnode);

    r = request("<taskRequest id=\"u\"><task command=\"c\"/></taskRequest>\n");
    EXPECT_EQ(nullptr, r->taskRequestUser);
    EXPECT_EQ(nullptr, r->subnode);
}

TEST_F(RequestWait, KeepsOnlyTheAcceptedMessagesFilterConditions) {
    testsupport::TraceCapture trace("none");  // the drop is traced unconditionally
    RequestPtr r = request(
        "<dataRequest id=\"x\" subnode=\"early\"><attrGroup name=\"Other\"/>"
        "<requestInfo name=\"FAMUUID\" value=\"f\" op=\"eq\"/><requestInfo name=\"noValue\"/>"
        "</dataRequest>\n"
        "<foo subnode=\"later\"><requestInfo value=\"noName\"/>"
        "<requestInfo name=\"REPUUID\" value=\"r\" logOp=\"or\"/></foo>\n"
        "<startRequestInfo ag=\"Epoch\"><requestInfo name=\"CONCAT\" value=\"c\" op=\"lt\" "
        "logOp=\"and\"/></startRequestInfo>\n");
    EXPECT_EQ(CP_REQUESTSTARTED, r->type);
    EXPECT_EQ((std::vector<std::string>{"CONCAT=c lt and"}), filters(*r));
    EXPECT_STREQ("later", r->subnode);
    int dropped = 0;
    for (const std::string &m : trace.messages("cp_WaitForRequest"))
        dropped += m == "Received requestInfo with null name or value";
    EXPECT_EQ(2, dropped);

    // A start for a group never registered does not filter the next one.
    r = request(
        "<startRequestInfo ag=\"Nowhere\"><requestInfo name=\"FAMUUID\" value=\"f\"/>"
        "<requestInfo name=\"REPUUID\" value=\"rep_boston_02\"/></startRequestInfo>\n"
        "<startRequestInfo ag=\"Epoch\"/>\n");
    EXPECT_EQ(CP_REQUESTSTARTED, r->type);
    EXPECT_EQ(&epoch, r->handle);
    EXPECT_TRUE(filters(*r).empty());
}

TEST_F(RequestWait, AnAgentWritingCStringsLosesNoRequest) {
    // Each message with its NUL, in reads of their own: the NUL that follows
    // one terminator must not begin the next message.
    using namespace std::string_literals;
    for (const char *id : {"d1", "d2", "d3"}) {
        SCOPED_TRACE(id);
        // A lost request would leave the wait waiting: the agent then goes.
        std::promise<void> answered;
        std::thread guard([&, done = answered.get_future()] {
            if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
                agent.closeConnection();
        });
        RequestPtr r = request("<dataRequest id=\""s + id +
                               "\"><attrGroup name=\"Epoch\"/></dataRequest>\n\0"s);
        answered.set_value();
        guard.join();
        ASSERT_EQ(CP_COLLECTDATA, r->type);
        EXPECT_STREQ(id, r->requestID);
    }
}

TEST_F(RequestWait, AgentClosingEndsTheWaitAsShutdown) {
    // A message cut off by the close is not handed out.
    ASSERT_TRUE(agent.send("<dataRequest id=\"1\"><attrGroup name=\"Epoch\"/>"));
    ASSERT_TRUE(agent.waitForConnection());
    agent.closeConnection();
    cp_Request *raw = nullptr;
    EXPECT_EQ(CP_OK, cp_WaitForRequest(&raw));
    RequestPtr r(raw);
    ASSERT_TRUE(r);
    EXPECT_EQ(CP_SHUTDOWN, r->type);
    EXPECT_EQ(nullptr, r->requestID);
    EXPECT_EQ(0, outstandingCount());
}

TEST_F(RequestWait, RepeatedIdKeepsOneEntryOfTheNewerKind) {
    dataRequest("7");
    taskRequest("7");
    EXPECT_EQ(1, outstandingCount());
    OutstandingRequest entry;
    ASSERT_TRUE(cplib::outstandingFind("7", &entry));
    EXPECT_EQ(OUTSTANDING_TASK, entry.kind);
    dataRequest("7", "Epoch_All");
    ASSERT_TRUE(cplib::outstandingFind("7", &entry));
    EXPECT_EQ(OUTSTANDING_DATA, entry.kind);
    EXPECT_STREQ("Epoch_All", entry.group->name);
}

TEST_F(RequestWait, RecordTextsOutliveTheConnection) {
    RequestPtr r = request(
        "<dataRequest id=\"9\" requestStartedID=\"3\" subnode=\"s\"><attrGroup name=\"Epoch\"/>"
        "<requestInfo name=\"n\" value=\"v\"/></dataRequest>\n");
    cp_CloseConnection();
    EXPECT_STREQ("9", r->requestID);
    EXPECT_STREQ("3", r->requestStartedID);
    EXPECT_STREQ("s", r->subnode);
    EXPECT_EQ((std::vector<std::string>{"n=v <null> <null>"}), filters(*r));
    cp_FreeRequest(nullptr);
}

TEST(RequestWaitState, WrongStateGivesAnEmptyRecord) {
    testsupport::FakeAgent agent;
    cp_setPort(agent.port());
    testsupport::TraceCapture trace;
    auto expectEmpty = [&] {
        cp_Request *raw = nullptr;
        EXPECT_EQ(CP_ERR_STATE, cp_WaitForRequest(&raw));
        RequestPtr r(raw);
        ASSERT_TRUE(r);
        EXPECT_EQ(CP_SHUTDOWN, r->type);
        EXPECT_EQ(nullptr, r->requestID);
        EXPECT_EQ(nullptr, r->requestInfo);
    };
    expectEmpty();  // closed
    ASSERT_EQ(CP_OK, cp_OpenConnection());
    expectEmpty();  // registration not complete
    ASSERT_EQ(CP_OK, cp_RegistrationComplete());
    cp_CloseConnection();
    expectEmpty();  // closed again
    EXPECT_TRUE(trace.messages("cp_WaitForRequest").empty());
}

// Each allocation of the wait failing in turn, on a data and on a task
// message that use every field: the wait never crashes or leaks, and what it
// hands out is whole.
TEST_F(RequestWait, SurvivesEachAllocationFailing) {
    struct Case {
        const char *bytes;
        int type;
    };
    const Case cases[] = {
        {"<dataRequest id=\"7\" requestStartedID=\"3\" subnode=\"s\"><attrGroup name=\"Epoch\"/>"
         "<requestInfo name=\"a\" value=\"b\" op=\"eq\" logOp=\"or\"/></dataRequest>\n",
         CP_COLLECTDATA},
        {"<taskRequest id=\"7\" subnode=\"s\"><task command=\"c\" user=\"u\"/>"
         "<requestInfo name=\"a\" value=\"b\" op=\"eq\" logOp=\"or\"/></taskRequest>\n",
         CP_TASKREQUEST},
    };
    testsupport::TraceCapture trace;
    for (const Case &c : cases) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(c.bytes) + " nth " + std::to_string(nth));
            // A rejected message is followed by a shutdown, so every run ends.
            ASSERT_TRUE(agent.send(std::string(c.bytes) + "<shutdown/>\n"));
            cp_Request *raw = nullptr;
            int failures;
            int rc;
            {
                testsupport::FailingAlloc fail(nth);
                rc = cp_WaitForRequest(&raw);
                failures = fail.failures();
            }
            RequestPtr r(raw);
            if (!r) {
                EXPECT_EQ(CP_ERR_NO_MEMORY, rc);
            } else {
                // A message that could not be held ends the wait: -10 and a
                // shutdown record.
                if (rc == CP_ERR_NO_MEMORY)
                    EXPECT_EQ(CP_SHUTDOWN, r->type);
                else
                    EXPECT_EQ(CP_OK, rc);
                for (const cp_RequestInfo *n = r->requestInfo; n; n = n->next) {
                    EXPECT_STREQ("a", n->name);
                    EXPECT_STREQ("b", n->value);
                }
                // A data or task record always carries an id that is
                // outstanding: otherwise it could never be answered.
                if (r->type == CP_COLLECTDATA || r->type == CP_TASKREQUEST) {
                    EXPECT_EQ(c.type, r->type);
                    EXPECT_STREQ("7", r->requestID);
                    EXPECT_EQ(1, outstandingCount());
                } else {
                    EXPECT_EQ(CP_SHUTDOWN, r->type);
                    EXPECT_EQ(nullptr, r->requestID);
                    EXPECT_EQ(nullptr, r->handle);
                    EXPECT_EQ(0, outstandingCount());
                }
                if (r->type == CP_COLLECTDATA) {
                    EXPECT_EQ(&epoch, r->handle);
                }
            }
            if (failures == 0) {
                ASSERT_TRUE(r);
                EXPECT_EQ(c.type, r->type);
                EXPECT_STREQ("7", r->requestID);
                EXPECT_STREQ("s", r->subnode);
                if (c.type == CP_COLLECTDATA) {
                    EXPECT_STREQ("3", r->requestStartedID);
                } else {
                    EXPECT_STREQ("c", r->taskRequest);
                    EXPECT_STREQ("u", r->taskRequestUser);
                }
                break;
            }
            connect();  // whatever is left unread goes with the old connection
        }
        connect();
    }
}

}  // namespace
