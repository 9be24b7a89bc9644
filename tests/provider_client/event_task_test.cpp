// Events about a registered group and answers to task requests.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "zun/cp.h"
#include "provider_client/cp_internal.h"
#include "tests/provider_client/connected_client.h"
#include "tests/support/failing_alloc.h"
#include "tests/support/trace_capture.h"

namespace {

using cptest::ConnectedClient;

// Drives the event and task-answer functions over the connection that the ConnectedClient fixture
// provides, and checks return codes, the bytes the agent receives, trace messages and standard
// output. An event needs the handle of a registered group, here the address of the fixture's
// epoch, and leaves the outstanding requests alone. A task answer needs the id of a request
// received before it. That entry goes away once the answer is written or the write fails, but
// stays when memory runs out. The agent's messages are taken in order with sent(), so bytes from a
// call that should have sent nothing would upset a later comparison or expectNothingSent().
class EventsAndTasks : public ConnectedClient {};

// One row of a table of calls that must succeed, shared by the event and the task tests. Task
// answers need no handle, so their lambdas ignore the argument and the loop passes null.
struct SendCase {
    const char *name;
    std::function<int(const void *epoch)> send;
    const char *bytes;
};

TEST_F(EventsAndTasks, EventsSendExactBytes) {
    // Static, so that the lambdas in the table can use the arrays without capturing them.
    static const char *const one[] = {"x"};
    // Holds the characters that must be escaped, the newline included, which becomes &#10;. The
    // null and the empty string both go out as v="", so the receiver still gets three values and
    // their positions hold.
    static const char *const mixed[] = {"a\"b'c<d>e&f\n", nullptr, ""};
    const SendCase cases[] = {
        {"subnode, one value",
         [](const void *h) { return cp_SendSubnodeEventData(one, 1, h, "node1"); },
         "<pureEvent subnode=\"node1\"><attrGroup name=\"Epoch\"><in><al><a v=\"x\"/></al></in>"
         "</attrGroup></pureEvent>\n"},
        {"no subnode, escaped and absent values",
         [](const void *h) { return cp_SendEventData(mixed, 3, h); },
         "<pureEvent><attrGroup name=\"Epoch\"><in><al>"
         "<a v=\"a&quot;b&apos;c&lt;d&gt;e&amp;f&#10;\"/><a v=\"\"/><a v=\"\"/></al></in>"
         "</attrGroup></pureEvent>\n"},
        {"no values", [](const void *h) { return cp_SendEventData(nullptr, 0, h); },
         "<pureEvent><attrGroup name=\"Epoch\"><in><al></al></in></attrGroup></pureEvent>\n"},
        {"subnode escaped",
         [](const void *h) { return cp_SendSubnodeEventData(one, 1, h, "n<1>&\""); },
         "<pureEvent subnode=\"n&lt;1&gt;&amp;&quot;\"><attrGroup name=\"Epoch\"><in><al>"
         "<a v=\"x\"/></al></in></attrGroup></pureEvent>\n"},
        {"error", [](const void *h) { return cp_SendEventError(3, h); },
         "<pureEvent><attrGroup name=\"Epoch\"><error rc=\"3\"/></attrGroup></pureEvent>\n"},
        {"error with subnode, negative",
         [](const void *h) { return cp_SendSubnodeEventError(-7, h, "node2"); },
         "<pureEvent subnode=\"node2\"><attrGroup name=\"Epoch\"><error rc=\"-7\"/></attrGroup>"
         "</pureEvent>\n"},
        {"error, null subnode", [](const void *h) { return cp_SendSubnodeEventError(0, h, nullptr); },
         "<pureEvent><attrGroup name=\"Epoch\"><error rc=\"0\"/></attrGroup></pureEvent>\n"},
    };
    for (const SendCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The handle is the address of epoch, not the number stored in it.
        EXPECT_EQ(CP_OK, c.send(&epoch));
        EXPECT_EQ(c.bytes, sent());
    }
}

TEST_F(EventsAndTasks, EventsForAnUnknownHandleSendNothing) {
    const char *row[] = {"x"};
    // A valid address that was never registered. The lookup must refuse it by the pointer itself,
    // just as it refuses the null handle below.
    int stranger = 0;
    EXPECT_EQ(CP_ERR_UNKNOWN_HANDLE, cp_SendEventData(row, 1, &stranger));
    EXPECT_EQ(CP_ERR_UNKNOWN_HANDLE, cp_SendSubnodeEventData(row, 1, nullptr, "n"));
    EXPECT_EQ(CP_ERR_UNKNOWN_HANDLE, cp_SendEventError(1, &stranger));
    EXPECT_EQ(CP_ERR_UNKNOWN_HANDLE, cp_SendSubnodeEventError(1, &stranger, "n"));
    expectNothingSent();
}

TEST_F(EventsAndTasks, EventsTouchNoOutstandingEntry) {
    dataRequest("1");
    const char *row[] = {"x"};
    // Leaves a row waiting in the group's buffer while an event for the same group goes out. The
    // event must be built apart from that buffer: the data response at the end has to carry this
    // row once, with nothing of the event mixed in.
    EXPECT_EQ(CP_OK, cp_SetAttributeValues(row, 1, "1"));
    EXPECT_EQ(CP_OK, cp_SendEventData(row, 1, &epoch));
    // Takes the event's message off the queue, so that the next sent() returns the data response.
    sent();
    EXPECT_EQ(1, cplib::outstandingRequests->size());
    EXPECT_EQ(CP_OK, cp_SendData("1"));
    EXPECT_EQ("<dataResponse id=\"1\"><attrGroup name=\"Epoch\"><in><al><a v=\"x\"/></al></in>"
              "</attrGroup></dataResponse>\n",
              sent());
}

TEST_F(EventsAndTasks, TaskAnswersSendExactBytes) {
    // The arrays are longer than some of the counts, which select how many leading entries are
    // used. With 1 instance name and 2 outputs the second output has no inst attribute. With 3 and
    // 3, the null output still gives value="" with inst="i3", while the null instance name drops
    // its attribute altogether. A null array counts as empty whatever its count says, as the cases
    // with counts 5 and 4 show.
    static const char *const outputs[] = {"line <1>", "line 2", nullptr};
    static const char *const instances[] = {"i&1", nullptr, "i3"};
    const SendCase cases[] = {
        {"return code only", [](const void *) { return cp_SendTaskRC(0, "T"); },
         "<taskResponse id=\"T\" rc=\"0\"/>\n"},
        {"negative code", [](const void *) { return cp_SendTaskRC(-12, "T"); },
         "<taskResponse id=\"T\" rc=\"-12\"/>\n"},
        {"two outputs, one instance name",
         [](const void *) { return cp_SendTaskRCWithOutput(1, "T", instances, 1, outputs, 2); },
         "<taskResponse id=\"T\" rc=\"1\"><output value=\"line &lt;1&gt;\" inst=\"i&amp;1\"/>"
         "<output value=\"line 2\"/></taskResponse>\n"},
        {"null output and null instance",
         [](const void *) { return cp_SendTaskRCWithOutput(2, "T", instances, 3, outputs, 3); },
         "<taskResponse id=\"T\" rc=\"2\"><output value=\"line &lt;1&gt;\" inst=\"i&amp;1\"/>"
         "<output value=\"line 2\"/><output value=\"\" inst=\"i3\"/></taskResponse>\n"},
        {"outputs without instance names",
         [](const void *) { return cp_SendTaskRCWithOutput(0, "T", nullptr, 5, outputs, 1); },
         "<taskResponse id=\"T\" rc=\"0\"><output value=\"line &lt;1&gt;\"/></taskResponse>\n"},
        {"outputs but a count of 0",
         [](const void *) { return cp_SendTaskRCWithOutput(0, "T", instances, 1, outputs, 0); },
         "<taskResponse id=\"T\" rc=\"0\"/>\n"},
        {"a count but no outputs",
         [](const void *) { return cp_SendTaskRCWithOutput(0, "T", instances, 1, nullptr, 4); },
         "<taskResponse id=\"T\" rc=\"0\"/>\n"},
    };
    for (const SendCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Received anew for each case, because the answer before it ended the request and the id
        // would no longer be found.
        taskRequest("T");
        EXPECT_EQ(CP_OK, c.send(nullptr));
        EXPECT_EQ(c.bytes, sent());
        EXPECT_EQ(0, cplib::outstandingRequests->size());
    }
}

TEST_F(EventsAndTasks, TaskAnswerEndsTheRequestOnce) {
    testsupport::TraceCapture trace("error");
    // The id is stored unescaped, and callers must pass it in that form: &quot; arrives, a"1 is
    // looked up, and the answer escapes it again.
    ASSERT_STREQ("a\"1", request("<taskRequest id=\"a&quot;1\"/>\n")->requestID);
    EXPECT_EQ(CP_OK, cp_SendTaskRC(0, "a\"1"));
    EXPECT_EQ("<taskResponse id=\"a&quot;1\" rc=\"0\"/>\n", sent());
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendTaskRC(0, "a\"1"));
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendTaskRCWithOutput(0, "never", nullptr, 0, nullptr, 0));
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendTaskRC(0, nullptr));
    // The first and third refusals come from cp_SendTaskRC, yet they are traced under
    // cp_SendTaskRCWithOutput: the short form leaves the id lookup to the full one.
    EXPECT_EQ((std::vector<std::string>{"Did not find id a\"1", "Did not find id never",
                                        "Did not find id <null>"}),
              trace.messages("cp_SendTaskRCWithOutput"));
    expectNothingSent();
}

TEST_F(EventsAndTasks, TaskAnswerAcceptsADataRequestsId) {
    dataRequest("d");
    // The id lookup for task answers does not look at the kind of request. The answer removes the
    // data request's entry, so cp_SendData finds nothing afterwards.
    EXPECT_EQ(CP_OK, cp_SendTaskRC(4, "d"));
    EXPECT_EQ("<taskResponse id=\"d\" rc=\"4\"/>\n", sent());
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendData("d"));
}

TEST_F(EventsAndTasks, TaskWriteFailureStillEndsTheRequest) {
    taskRequest("t");
    // Closes the socket beneath the library instead of calling cp_CloseConnection, which would
    // change the state and make the calls below return CP_ERR_STATE before they reach the write.
    cplib::clientSocket->closeSocket();
    testsupport::TraceCapture trace;
    EXPECT_EQ(CP_ERR_WRITE, cp_SendTaskRC(0, "t"));
    EXPECT_EQ(0, cplib::outstandingRequests->size());
    const char *row[] = {"x"};
    EXPECT_EQ(CP_ERR_WRITE, cp_SendEventData(row, 1, &epoch));
    EXPECT_EQ(CP_ERR_WRITE, cp_SendEventError(1, &epoch));
}

TEST_F(EventsAndTasks, WrongStateGivesMinusFour) {
    taskRequest("t");
    cp_CloseConnection();
    testsupport::TraceCapture trace("error");
    const char *row[] = {"x"};
    EXPECT_EQ(CP_ERR_STATE, cp_SendEventData(row, 1, &epoch));
    EXPECT_EQ(CP_ERR_STATE, cp_SendSubnodeEventData(row, 1, &epoch, "n"));
    EXPECT_EQ(CP_ERR_STATE, cp_SendEventError(1, &epoch));
    EXPECT_EQ(CP_ERR_STATE, cp_SendSubnodeEventError(1, &epoch, "n"));
    EXPECT_EQ(CP_ERR_STATE, cp_SendTaskRC(0, "t"));
    EXPECT_EQ(CP_ERR_STATE, cp_SendTaskRCWithOutput(0, "t", nullptr, 0, row, 1));
    // The full forms trace for the short ones too; the task functions not
    // at all.
    const std::string illegal =
        "Called with illegal state.  Expected 2 (REG_COMPLETE_STATE), got 3.";
    EXPECT_EQ(std::vector<std::string>(2, illegal), trace.messages("cp_SendSubnodeEventData"));
    EXPECT_EQ(std::vector<std::string>(2, illegal), trace.messages("cp_SendSubnodeEventError"));
    EXPECT_TRUE(trace.messages("cp_SendTaskRCWithOutput").empty());
    EXPECT_TRUE(trace.messages("cp_SendTaskRC").empty());
}

TEST_F(EventsAndTasks, EventGrowthFailureReportsTheEstimate) {
    const char *row[] = {"abc", nullptr, "de"};
    const int opening = static_cast<int>(strlen("<pureEvent><attrGroup name=\"Epoch\">"));
    // Length plus 18 for "abc" and "de"; the null value adds nothing. That makes 21 + 20 = 41, so
    // the reports name 640 + 41 = 681 bytes and, with the 35 bytes of the opening, 716.
    const int values = (3 + 18) + (2 + 18);
    struct Case {
        int nth;       // the allocation that fails
        int estimate;  // what the report names
    };
    const Case cases[] = {
        {1, 640 + values},            // the message's own block: nothing was written
        {2, opening + 640 + values},  // the reservation after the opening
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nth);
        testsupport::FailingAlloc fail(c.nth);
        testing::internal::CaptureStdout();
        EXPECT_EQ(CP_ERR_NO_MEMORY, cp_SendEventData(row, 3, &epoch));
        // The line names the short form that was called, although the state error of the same
        // function is traced under cp_SendSubnodeEventData.
        EXPECT_EQ("Qmt cp_SendEventData Out of Memory attempting to obtain " +
                      std::to_string(c.estimate) + " bytes\n",
                  testing::internal::GetCapturedStdout());
    }
    expectNothingSent();
}

// Escaping of the subnode or the id refused: -10, never written raw.
TEST_F(EventsAndTasks, EscapingFailureIsNeverWrittenRaw) {
    const char *row[] = {"x"};
    taskRequest("t&1");
    testsupport::TraceCapture trace("error");
    {
        // Each call's own message block first, then the escaped copy.
        testsupport::FailingAlloc fail(2, true);
        EXPECT_EQ(CP_ERR_NO_MEMORY, cp_SendSubnodeEventData(row, 1, &epoch, "n&1"));
        // Armed again before the next call. The refusals would otherwise carry on, and this call
        // would lose its own message block and never get as far as the escaping.
        fail.failNth(2, true);
        EXPECT_EQ(CP_ERR_NO_MEMORY, cp_SendSubnodeEventError(1, &epoch, "n&1"));
        fail.failNth(2, true);
        EXPECT_EQ(CP_ERR_NO_MEMORY, cp_SendTaskRC(0, "t&1"));
    }
    EXPECT_TRUE(trace.contains("malloc failed"));
    expectNothingSent();
    // The task is still outstanding and can be answered.
    EXPECT_EQ(CP_OK, cp_SendTaskRC(0, "t&1"));
    EXPECT_EQ("<taskResponse id=\"t&amp;1\" rc=\"0\"/>\n", sent());
}

// Every -10 of the event and task functions prints its line on standard
// output, whichever step ran out of memory.
TEST_F(EventsAndTasks, EveryOutOfMemoryPrintsItsLine) {
    static const char *const row[] = {"x&y"};
    // The estimate counts the message as far as it got: nothing when its own
    // block was refused, the opening when the value's escape was.
    const int rowPart = 640 + 3 + 18;
    const std::string lost = std::to_string(rowPart);
    // The value counts with its unescaped length, 3 for "x&y", which gives 640 + 3 + 18 = 661. The
    // opening adds 35, its terminating null taken off, for 696.
    const std::string opened = std::to_string(
        static_cast<int>(sizeof "<pureEvent><attrGroup name=\"Epoch\">" - 1) + rowPart);
    taskRequest("t1");
    struct Case {
        const char *name;
        int nth;  // the allocation refused, and every later one
        std::function<int(const void *)> call;
        std::string line;
    };
    // The event rows expect the name of the short form called, but the task row expects
    // cp_SendTaskRCWithOutput although it calls cp_SendTaskRC.
    const Case cases[] = {
        {"event message", 1, [](const void *h) { return cp_SendEventData(row, 1, h); },
         "Qmt cp_SendEventData Out of Memory attempting to obtain " + lost + " bytes\n"},
        {"event value escape", 2, [](const void *h) { return cp_SendEventData(row, 1, h); },
         "Qmt cp_SendEventData Out of Memory attempting to obtain " + opened + " bytes\n"},
        {"event error message", 1, [](const void *h) { return cp_SendEventError(3, h); },
         "Qmt cp_SendEventError no memory in string buffer\n"},
        {"task response message", 1, [](const void *) { return cp_SendTaskRC(0, "t1"); },
         "Qmt cp_SendTaskRCWithOutput no memory in string buffer\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        {
            // Scoped to the call, so that reading the captured output and the later cases are not
            // refused memory.
            testsupport::FailingAlloc fail(c.nth, true);
            EXPECT_EQ(CP_ERR_NO_MEMORY, c.call(&epoch));
        }
        EXPECT_EQ(c.line, testing::internal::GetCapturedStdout());
    }
    expectNothingSent();
    // Shows that the refused task answer kept its entry, and that the id can still be answered.
    EXPECT_EQ(CP_OK, cp_SendTaskRC(0, "t1"));
    EXPECT_EQ("<taskResponse id=\"t1\" rc=\"0\"/>\n", sent());
}

// Whichever allocation fails, a row value, an output line or an instance name
// that needs escaping is never sent raw: the call fails with -10 and sends
// nothing, and the task stays outstanding until a call succeeds.
TEST_F(EventsAndTasks, ValuesThatCannotBeEscapedAreNeverSentRaw) {
    // Both values need escaping, so the sweep also meets a failure after the first value has been
    // written. Among the outputs the second needs it, and so does the one instance name.
    const char *row[] = {"a<b", "c\nd"};
    const char *outputs[] = {"line 1", "x\"y"};
    const char *instances[] = {"i'1"};
    // The agent's next message must be the one good send of each sweep:
    // anything a failed call had sent would come first.
    int failedEvents = 0;
    testsupport::failEachAllocation([&](int) {
        if (cp_SendEventData(row, 2, &epoch) != CP_OK) ++failedEvents;
    });
    EXPECT_EQ("<pureEvent><attrGroup name=\"Epoch\"><in><al><a v=\"a&lt;b\"/><a v=\"c&#10;d\"/>"
              "</al></in></attrGroup></pureEvent>\n",
              sent());
    // Guards against a sweep in which no call failed, which would prove nothing about the failing
    // paths.
    EXPECT_GT(failedEvents, 0);

    taskRequest("t1");
    // The request is received once for the whole sweep, so a failed attempt must leave t1
    // outstanding for the next one. The successful call removes the entry, which is why it returns
    // before the size is checked.
    testsupport::failEachAllocation([&](int) {
        int rc = cp_SendTaskRCWithOutput(3, "t1", instances, 1, outputs, 2);
        if (rc == CP_OK) return;
        EXPECT_EQ(CP_ERR_NO_MEMORY, rc);
        EXPECT_EQ(1, cplib::outstandingRequests->size());
    });
    EXPECT_EQ("<taskResponse id=\"t1\" rc=\"3\"><output value=\"line 1\" inst=\"i&apos;1\"/>"
              "<output value=\"x&quot;y\"/></taskResponse>\n",
              sent());
    expectNothingSent();
}

}  // namespace
