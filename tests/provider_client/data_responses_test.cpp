// Data responses and data errors: the bytes on the wire, the end of the
// request, the codes for unknown ids and wrong states, and the paths where
// memory runs out.
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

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

class DataResponses : public ConnectedClient {
protected:
    static ZUN::String *bufferOf(const char *group) {
        return static_cast<AGPTR *>(cplib::agHash->get(group))->responseBuffer;
    }
    // Rows of text values, as a cache reader would add them.
    static int addRow(const std::vector<const char *> &values, const char *id) {
        return cp_SetAttributeValues(values.data(), static_cast<int>(values.size()), id);
    }
};

struct ExactCase {
    const char *name;
    std::function<void()> answer;  // run against request id "17" of Epoch
    const char *bytes;
};

TEST_F(DataResponses, SendsExactBytes) {
    const ExactCase cases[] = {
        {"no rows", [] { EXPECT_EQ(CP_OK, cp_SendData("17")); },
         "<dataResponse id=\"17\"><attrGroup name=\"Epoch\"></attrGroup></dataResponse>\n"},
        {"two rows of two",
         [] {
             EXPECT_EQ(CP_OK, addRow({"a", "b"}, "17"));
             EXPECT_EQ(CP_OK, addRow({"c", "d"}, "17"));
             EXPECT_EQ(CP_OK, cp_SendData("17"));
         },
         "<dataResponse id=\"17\"><attrGroup name=\"Epoch\"><in><al><a v=\"a\"/><a v=\"b\"/>"
         "</al></in><in><al><a v=\"c\"/><a v=\"d\"/></al></in></attrGroup></dataResponse>\n"},
        {"escaped, absent and no values",
         [] {
             EXPECT_EQ(CP_OK, addRow({"a", "b<c", nullptr}, "17"));
             EXPECT_EQ(CP_OK, addRow({}, "17"));
             EXPECT_EQ(CP_OK, cp_SendData("17"));
         },
         "<dataResponse id=\"17\"><attrGroup name=\"Epoch\"><in><al><a v=\"a\"/>"
         "<a v=\"b&lt;c\"/><a v=\"\"/></al></in><in><al></al></in></attrGroup>"
         "</dataResponse>\n"},
        {"error drops the rows",
         [] {
             EXPECT_EQ(CP_OK, addRow({"a", "b"}, "17"));
             EXPECT_EQ(CP_OK, addRow({"c", "d"}, "17"));
             EXPECT_EQ(CP_OK, cp_SendError(5, "17"));
         },
         "<dataResponse id=\"17\"><attrGroup name=\"Epoch\"><error rc=\"5\"/></attrGroup>"
         "</dataResponse>\n"},
        {"negative code", [] { EXPECT_EQ(CP_OK, cp_SendError(-2147483647 - 1, "17")); },
         "<dataResponse id=\"17\"><attrGroup name=\"Epoch\"><error rc=\"-2147483648\"/>"
         "</attrGroup></dataResponse>\n"},
    };
    for (const ExactCase &c : cases) {
        SCOPED_TRACE(c.name);
        dataRequest("17");
        c.answer();
        EXPECT_EQ(c.bytes, sent());
        // The request has ended and the group's buffer is empty again.
        EXPECT_EQ(0, cplib::outstandingRequests->size());
        EXPECT_EQ(0, bufferOf("Epoch")->size());
    }
}

TEST_F(DataResponses, EscapesIdAndGroupName) {
    int group = 0;
    cp_CloseConnection();
    ASSERT_EQ(CP_OK, cp_OpenConnection());
    ASSERT_TRUE(agent.waitForConnection(5000, ++connections));
    ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("R&D", 1, &group));
    ASSERT_EQ(CP_OK, cp_RegistrationComplete());
    agent.nextMessage();
    cptest::RequestPtr r = request(
        "<dataRequest id=\"a&quot;b&lt;c\"><attrGroup name=\"R&amp;D\"/></dataRequest>\n");
    ASSERT_STREQ("a\"b<c", r->requestID);
    EXPECT_EQ(CP_OK, addRow({"x"}, r->requestID));
    EXPECT_EQ(CP_OK, cp_SendData(r->requestID));
    EXPECT_EQ("<dataResponse id=\"a&quot;b&lt;c\"><attrGroup name=\"R&amp;D\"><in><al>"
              "<a v=\"x\"/></al></in></attrGroup></dataResponse>\n",
              sent());
    r = request("<dataRequest id=\"&apos;\"><attrGroup name=\"R&amp;D\"/></dataRequest>\n");
    EXPECT_EQ(CP_OK, cp_SendError(1, "'"));
    EXPECT_EQ("<dataResponse id=\"&apos;\"><attrGroup name=\"R&amp;D\"><error rc=\"1\"/>"
              "</attrGroup></dataResponse>\n",
              sent());
}

TEST_F(DataResponses, UnknownIdsGiveMinusNine) {
    testsupport::TraceCapture trace("error");
    const char *row[] = {"v"};
    // Never received, null, and answered already.
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SetAttributeValues(row, 1, "nope"));
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendData("nope"));
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendError(1, "nope"));
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SetAttributeValues(row, 1, nullptr));
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendData(nullptr));
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendError(1, nullptr));
    for (const char *f : {"cp_SetAttributeValues", "cp_SendData", "cp_SendError"})
        EXPECT_EQ((std::vector<std::string>{"Did not find id nope", "Did not find id <null>"}),
                  trace.messages(f))
            << f;
    EXPECT_EQ(0, bufferOf("Epoch")->size());

    dataRequest("1");
    EXPECT_EQ(CP_OK, cp_SendData("1"));
    sent();
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendData("1"));
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendError(1, "1"));
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SetAttributeValues(row, 1, "1"));
    dataRequest("2");
    EXPECT_EQ(CP_OK, cp_SendError(3, "2"));
    sent();
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendError(3, "2"));
    expectNothingSent();
}

TEST_F(DataResponses, TaskIdIsNotADataRequest) {
    const char *row[] = {"v"};
    taskRequest("t");
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SetAttributeValues(row, 1, "t"));
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendData("t"));
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendError(1, "t"));
    expectNothingSent();
    // The same id again as a data request replaces the task entry.
    dataRequest("t");
    EXPECT_EQ(CP_OK, cp_SendError(1, "t"));
    EXPECT_EQ("<dataResponse id=\"t\"><attrGroup name=\"Epoch\"><error rc=\"1\"/></attrGroup>"
              "</dataResponse>\n",
              sent());
}

TEST_F(DataResponses, GroupsCollectApart) {
    dataRequest("e", "Epoch");
    dataRequest("a", "Epoch_All");
    EXPECT_EQ(CP_OK, addRow({"1"}, "e"));
    EXPECT_EQ(CP_OK, addRow({"2"}, "a"));
    EXPECT_EQ(CP_OK, cp_SendData("a"));
    EXPECT_EQ("<dataResponse id=\"a\"><attrGroup name=\"Epoch_All\"><in><al><a v=\"2\"/></al>"
              "</in></attrGroup></dataResponse>\n",
              sent());
    EXPECT_EQ(CP_OK, cp_SendData("e"));
    EXPECT_EQ("<dataResponse id=\"e\"><attrGroup name=\"Epoch\"><in><al><a v=\"1\"/></al>"
              "</in></attrGroup></dataResponse>\n",
              sent());
}

// Rows of a request left unanswered stay in the group's buffer and go out
// with the group's next answer, under the header (and id) they came with.
TEST_F(DataResponses, UnansweredRowsGoOutWithTheGroupsNextAnswer) {
    dataRequest("1");
    EXPECT_EQ(CP_OK, addRow({"old"}, "1"));
    dataRequest("2");
    EXPECT_EQ(CP_OK, addRow({"new"}, "2"));
    EXPECT_EQ(CP_OK, cp_SendData("2"));
    EXPECT_EQ("<dataResponse id=\"1\"><attrGroup name=\"Epoch\"><in><al><a v=\"old\"/></al></in>"
              "<in><al><a v=\"new\"/></al></in></attrGroup></dataResponse>\n",
              sent());
    // Only the answered id ended.
    EXPECT_EQ(CP_ERR_NOT_OUTSTANDING, cp_SendData("2"));
    EXPECT_EQ(CP_OK, cp_SendData("1"));
    EXPECT_EQ("<dataResponse id=\"1\"><attrGroup name=\"Epoch\"></attrGroup></dataResponse>\n",
              sent());
}

TEST_F(DataResponses, WrongStateGivesMinusFour) {
    const char *row[] = {"v"};
    dataRequest("1");
    cp_CloseConnection();
    testsupport::TraceCapture trace("error");
    EXPECT_EQ(CP_ERR_STATE, cp_SetAttributeValues(row, 1, "1"));
    EXPECT_EQ(CP_ERR_STATE, cp_SendData("1"));
    EXPECT_EQ(CP_ERR_STATE, cp_SendError(1, "1"));
    for (const char *f : {"cp_SetAttributeValues", "cp_SendData", "cp_SendError"})
        EXPECT_EQ((std::vector<std::string>{
                      "Called with illegal state.  Expected 2 (REG_COMPLETE_STATE), got 3."}),
                  trace.messages(f))
            << f;
}

TEST_F(DataResponses, WriteFailureStillEndsTheRequest) {
    dataRequest("1");
    EXPECT_EQ(CP_OK, addRow({"v"}, "1"));
    dataRequest("2", "Epoch_All");
    EXPECT_EQ(CP_OK, addRow({"w"}, "2"));
    cplib::clientSocket->closeSocket();  // every send fails from here
    testsupport::TraceCapture trace;
    EXPECT_EQ(CP_ERR_WRITE, cp_SendData("1"));
    EXPECT_EQ(CP_ERR_WRITE, cp_SendError(4, "2"));
    EXPECT_EQ(0, cplib::outstandingRequests->size());
    EXPECT_EQ(0, bufferOf("Epoch")->size());
    EXPECT_EQ(0, bufferOf("Epoch_All")->size());
    EXPECT_TRUE(trace.contains("socket write error:"));
}

// A row that does not fit grows the buffer in one step to twice its
// estimate; the buffer keeps that capacity for the group's later answers.
TEST_F(DataResponses, RowGrowthDoublesTheEstimateAndIsKept) {
    ASSERT_EQ(4096, bufferOf("Epoch")->capacity());
    dataRequest("7");
    std::string big(5000, 'x');
    const std::string header = "<dataResponse id=\"7\"><attrGroup name=\"Epoch\">";
    int estimate = static_cast<int>(header.size()) + 640 + (5000 + 18) + (1 + 18);
    EXPECT_EQ(CP_OK, addRow({big.c_str(), nullptr, "y"}, "7"));
    EXPECT_EQ(2 * estimate, bufferOf("Epoch")->capacity());
    // A small row fits: no growth.
    EXPECT_EQ(CP_OK, addRow({"z"}, "7"));
    EXPECT_EQ(2 * estimate, bufferOf("Epoch")->capacity());
    EXPECT_EQ(CP_OK, cp_SendData("7"));
    sent();
    EXPECT_EQ(2 * estimate, bufferOf("Epoch")->capacity());
    EXPECT_EQ(0, bufferOf("Epoch")->size());
}

// An answer that grew the buffer past 1 MiB (and 16 times the initial size)
// gives that memory back once sent, by data or by error; when the fresh
// buffer cannot be had the grown one stays, empty and usable.
TEST_F(DataResponses, LargeAnswerGivesItsMemoryBackOnceSent) {
    const std::string big(5000, 'x');
    struct Case {
        const char *name;
        std::function<int(const char *)> send;
        size_t atLeast;  // bytes of the message sent
        int failAt;      // the release's allocation refused (0: none)
    };
    const Case cases[] = {
        {"data", [](const char *id) { return cp_SendData(id); }, 300 * 5000, 0},
        {"error", [](const char *id) { return cp_SendError(3, id); }, 50, 0},
        {"data, no fresh buffer", [](const char *id) { return cp_SendData(id); }, 300 * 5000, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dataRequest("9");
        for (int i = 0; i < 300; ++i) ASSERT_EQ(CP_OK, addRow({big.c_str()}, "9"));
        int grown = bufferOf("Epoch")->capacity();
        ASSERT_GT(grown, 1 << 20);
        {
            testsupport::FailingAlloc fail;
            if (c.failAt) fail.failNth(c.failAt);
            EXPECT_EQ(CP_OK, c.send("9"));
        }
        EXPECT_GT(sent().size(), c.atLeast);
        ASSERT_NE(nullptr, bufferOf("Epoch")->c_str());
        EXPECT_EQ(0, bufferOf("Epoch")->size());
        EXPECT_EQ(c.failAt ? grown : cplib::initial_string_size, bufferOf("Epoch")->capacity());
        EXPECT_EQ(cplib::percent_extra_increment, bufferOf("Epoch")->percentIncrement());
    }
    dataRequest("10");
    EXPECT_EQ(CP_OK, addRow({"v"}, "10"));
    EXPECT_EQ(CP_OK, cp_SendData("10"));
    EXPECT_EQ("<dataResponse id=\"10\"><attrGroup name=\"Epoch\"><in><al><a v=\"v\"/></al></in>"
              "</attrGroup></dataResponse>\n",
              sent());
}

// The library keeps to its own buffers: a host that chose its own malloc
// mapping threshold still has it after a large answer, so a block below
// that threshold still comes from the heap, not from a mapping.
TEST_F(DataResponses, LargeAnswerLeavesTheHostsMallocPolicyAlone) {
    if (mallopt(M_MMAP_THRESHOLD, 64 << 20) != 1)
        GTEST_SKIP() << "this allocator has no mapping threshold (a sanitizer's)";
    const std::string big(5000, 'x');
    dataRequest("9");
    for (int i = 0; i < 300; ++i) ASSERT_EQ(CP_OK, addRow({big.c_str()}, "9"));
    ASSERT_GT(bufferOf("Epoch")->capacity(), 1 << 20);
    EXPECT_EQ(CP_OK, cp_SendData("9"));
    sent();

    const size_t mappedBefore = mallinfo2().hblks;
    void *block = malloc(3 << 19);  // 1.5 MiB
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(mappedBefore, mallinfo2().hblks) << "the host's threshold was replaced";
    free(block);
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
}

// The Nth allocation from now fails; stdout of the call is captured.
struct Oom {
    explicit Oom(int nth, bool fromThenOn = false) : fail(nth, fromThenOn) {
        testing::internal::CaptureStdout();
    }
    std::string out() {
        fail.disarm();
        return testing::internal::GetCapturedStdout();
    }
    testsupport::FailingAlloc fail;
};

TEST_F(DataResponses, LostRowBufferIsReportedThenRecreated) {
    dataRequest("7");
    std::string big(5000, 'x');
    const std::string header = "<dataResponse id=\"7\"><attrGroup name=\"Epoch\">";
    int estimate = static_cast<int>(header.size()) + 640 + 5000 + 18;
    {
        // The reservation for the row is the first allocation.
        Oom oom(1);
        EXPECT_EQ(CP_ERR_NO_MEMORY, addRow({big.c_str(), nullptr}, "7"));
        EXPECT_EQ("Qmt cp_SetAttributeValues Out of Memory attempting to obtain " +
                      std::to_string(estimate) + " bytes1\n",
                  oom.out());
    }
    EXPECT_EQ(nullptr, bufferOf("Epoch")->c_str());
    EXPECT_EQ(1, cplib::outstandingRequests->size());

    // The next call reports the lost buffer and replaces it, so that the
    // group can be answered again (what the answer that lost its row may
    // still do: AnAnswerThatLostARowIsNeverSentAsData).
    testing::internal::CaptureStdout();
    EXPECT_EQ(CP_ERR_NO_MEMORY, addRow({"v"}, "7"));
    EXPECT_EQ("Qmt cp_SetAttributeValues no memory in string buffer1\n",
              testing::internal::GetCapturedStdout());
    ASSERT_NE(nullptr, bufferOf("Epoch")->c_str());
    EXPECT_EQ(cplib::initial_string_size, bufferOf("Epoch")->capacity());
    EXPECT_EQ(cplib::percent_extra_increment, bufferOf("Epoch")->percentIncrement());
}

// The header of an id longer than the buffer needs growth too; when that
// fails the row reports the lost buffer as a failed reservation would.
TEST_F(DataResponses, HeaderGrowthFailureIsReportedToo) {
    const std::string id(5000, 'i');
    dataRequest(id.c_str());
    {
        Oom oom(1);
        EXPECT_EQ(CP_ERR_NO_MEMORY, addRow({"v"}, id.c_str()));
        std::string out = oom.out();
        EXPECT_EQ(0u, out.rfind("Qmt cp_SetAttributeValues Out of Memory attempting to obtain ", 0))
            << out;
        EXPECT_EQ(std::string(" bytes1\n"), out.substr(out.size() < 8 ? 0 : out.size() - 8));
    }
    EXPECT_EQ(nullptr, bufferOf("Epoch")->c_str());
    EXPECT_EQ(1, cplib::outstandingRequests->size());
}

TEST_F(DataResponses, RowOutgrowingTheEstimateReportsOutOfMemory) {
    dataRequest("7");
    // Every "<" becomes four bytes: the row outgrows the reservation, and the
    // growth after the escaped copy is refused.
    std::string angles(3000, '<');
    {
        Oom oom(2, true);
        EXPECT_EQ(CP_ERR_NO_MEMORY, addRow({angles.c_str()}, "7"));
        oom.out();
    }
    EXPECT_EQ(nullptr, bufferOf("Epoch")->c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(CP_ERR_NO_MEMORY, cp_SendData("7"));
    EXPECT_EQ("Qmt cp_SendData no memory in string buffer\n",
              testing::internal::GetCapturedStdout());
    // Still outstanding, and the buffer is back, but the answer lost its
    // row: a retry is refused too, never sent as an empty answer.
    ASSERT_NE(nullptr, bufferOf("Epoch")->c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(CP_ERR_NO_MEMORY, cp_SendData("7"));
    EXPECT_EQ("Qmt cp_SendData no memory in string buffer\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, cplib::outstandingRequests->size());
    expectNothingSent();
}

// Every -10 of the data functions prints its line on standard output, and
// leaves the group able to answer: a closing tag that lost the buffer has it
// replaced at once, so the retry of an answer without rows sends it.
TEST_F(DataResponses, EveryOutOfMemoryPrintsItsLineAndTheRetryAnswers) {
    // Header and closing tag just pass the initial capacity of 4096.
    const std::string longId(4040, 'i');
    const std::string angles(3000, '<');
    const std::string header = "<dataResponse id=\"7\"><attrGroup name=\"Epoch\">";
    const std::string rowEstimate =
        std::to_string(static_cast<int>(header.size()) + 640 + 3000 + 18);
    struct Case {
        const char *name;
        std::string id;
        int nth;  // the one allocation refused
        std::function<int(const std::string &id)> call;
        std::string line;
        std::string retryAnswer;  // what the retry sends, without a row in between
    };
    const Case cases[] = {
        {"closing tag", longId, 1, [](const std::string &id) { return cp_SendData(id.c_str()); },
         "Qmt cp_SendData no memory in string buffer\n",
         "<dataResponse id=\"" + longId + "\"><attrGroup name=\"Epoch\"></attrGroup></dataResponse>\n"},
        {"error message", "7", 1,
         [](const std::string &id) { return cp_SendError(2, id.c_str()); },
         "Qmt cp_SendError no memory in string buffer\n",
         "<dataResponse id=\"7\"><attrGroup name=\"Epoch\"></attrGroup></dataResponse>\n"},
        {"row outgrowing its estimate", "7", 2,
         [&](const std::string &id) { return addRow({angles.c_str()}, id.c_str()); },
         "Qmt cp_SetAttributeValues Out of Memory attempting to obtain " + rowEstimate +
             " bytes1\n",
         ""},
        {"header escape", "a&b", 1,
         [](const std::string &id) { return addRow({"v"}, id.c_str()); },
         "Qmt cp_SetAttributeValues no memory in string buffer1\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dataRequest(c.id.c_str());
        testing::internal::CaptureStdout();
        {
            testsupport::FailingAlloc fail(c.nth);
            EXPECT_EQ(CP_ERR_NO_MEMORY, c.call(c.id));
        }
        EXPECT_EQ(c.line, testing::internal::GetCapturedStdout());
        if (!c.retryAnswer.empty()) {
            ASSERT_NE(nullptr, bufferOf("Epoch")->c_str());
            EXPECT_EQ(CP_OK, cp_SendData(c.id.c_str()));
            EXPECT_EQ(c.retryAnswer, sent());
        } else {
            testing::internal::CaptureStdout();
            cp_SendError(1, c.id.c_str());
            testing::internal::GetCapturedStdout();
            sent();
        }
        EXPECT_EQ(0, cplib::outstandingRequests->size());
    }
}

TEST_F(DataResponses, ErrorGoesOutEvenWhenTheRowBufferWasLost) {
    dataRequest("7");
    std::string big(5000, 'x');
    {
        Oom oom(1);
        EXPECT_EQ(CP_ERR_NO_MEMORY, addRow({big.c_str()}, "7"));
        oom.out();
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(CP_OK, cp_SendError(12, "7"));
    EXPECT_EQ("Qmt cp_SendError no memory in string buffer\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ("<dataResponse id=\"7\"><attrGroup name=\"Epoch\"><error rc=\"12\"/></attrGroup>"
              "</dataResponse>\n",
              sent());
    EXPECT_EQ(0, cplib::outstandingRequests->size());
    ASSERT_NE(nullptr, bufferOf("Epoch")->c_str());
    EXPECT_EQ(cplib::initial_string_size, bufferOf("Epoch")->capacity());
    dataRequest("8");
    EXPECT_EQ(CP_OK, cp_SendData("8"));
    EXPECT_EQ("<dataResponse id=\"8\"><attrGroup name=\"Epoch\"></attrGroup></dataResponse>\n",
              sent());
}

// An id that must be escaped, with the escaping's allocation refused: the
// call fails with -10, writes nothing raw and leaves no half header behind.
TEST_F(DataResponses, EscapingFailureIsNeverWrittenRaw) {
    dataRequest("a&amp;b");
    const char *row[] = {"v"};
    struct Step {
        const char *name;
        int escapeAllocation;  // which allocation of the call escapes the id
        std::function<int()> call;
    };
    const Step steps[] = {
        {"row", 1, [&] { return cp_SetAttributeValues(row, 1, "a&b"); }},
        {"data", 1, [] { return cp_SendData("a&b"); }},
        {"error", 2, [] { return cp_SendError(1, "a&b"); }},  // after its own buffer
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        dataRequest("a&amp;b");  // again: a refused row loses the answer
        testsupport::TraceCapture trace("error");
        {
            testsupport::FailingAlloc fail(s.escapeAllocation, true);
            EXPECT_EQ(CP_ERR_NO_MEMORY, s.call());
            EXPECT_TRUE(trace.contains("malloc failed"));
        }
        EXPECT_EQ(0, bufferOf("Epoch")->size());
        EXPECT_EQ(1, cplib::outstandingRequests->size());
    }
    expectNothingSent();
    dataRequest("a&amp;b");
    EXPECT_EQ(CP_OK, cp_SetAttributeValues(row, 1, "a&b"));
    EXPECT_EQ(CP_OK, cp_SendData("a&b"));
    EXPECT_EQ("<dataResponse id=\"a&amp;b\"><attrGroup name=\"Epoch\"><in><al><a v=\"v\"/></al>"
              "</in></attrGroup></dataResponse>\n",
              sent());
}

// However a row is lost, the answer it belonged to is never sent as data:
// the rows and sends after it are refused, an error still answers it, and
// nothing of it reaches the group's next answer.
TEST_F(DataResponses, AnAnswerThatLostARowIsNeverSentAsData) {
    const std::string big(5000, 'x');
    const std::string angles(3000, '<');
    // A row of 1005 "<" leaves the initial block four bytes short of the
    // closing tag.
    const std::string fillsTheBlock(1005, '<');
    struct Case {
        const char *name;
        std::string given;  // the row given before the loss
        int nth;            // the allocation refused, or from then on
        bool fromThenOn;
        std::function<int()> losing;
    };
    const Case cases[] = {
        {"row reservation", "first", 1, false, [&] { return addRow({big.c_str()}, "7"); }},
        {"row outgrowing its estimate", "first", 2, true, [&] { return addRow({angles.c_str()}, "7"); }},
        {"row value escape", "first", 1, true, [] { return addRow({"ok", "x<y\n"}, "7"); }},
        {"closing tag after rows", fillsTheBlock, 1, false, [] { return cp_SendData("7"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dataRequest("7");
        EXPECT_EQ(CP_OK, addRow({c.given.c_str()}, "7"));
        {
            testsupport::TraceCapture quiet("none");
            Oom oom(c.nth, c.fromThenOn);
            EXPECT_EQ(CP_ERR_NO_MEMORY, c.losing());
            oom.out();
        }

        testing::internal::CaptureStdout();
        EXPECT_EQ(CP_ERR_NO_MEMORY, addRow({"later"}, "7"));
        EXPECT_EQ(CP_ERR_NO_MEMORY, cp_SendData("7"));
        EXPECT_EQ(CP_ERR_NO_MEMORY, cp_SendData("7"));
        EXPECT_EQ("Qmt cp_SetAttributeValues no memory in string buffer1\n"
                  "Qmt cp_SendData no memory in string buffer\n"
                  "Qmt cp_SendData no memory in string buffer\n",
                  testing::internal::GetCapturedStdout());
        EXPECT_EQ(1, cplib::outstandingRequests->size());
        expectNothingSent();

        EXPECT_EQ(CP_OK, cp_SendError(3, "7"));
        EXPECT_EQ("<dataResponse id=\"7\"><attrGroup name=\"Epoch\"><error rc=\"3\"/></attrGroup>"
                  "</dataResponse>\n",
                  sent());
        dataRequest("8");
        EXPECT_EQ(CP_OK, addRow({"next"}, "8"));
        EXPECT_EQ(CP_OK, cp_SendData("8"));
        EXPECT_EQ("<dataResponse id=\"8\"><attrGroup name=\"Epoch\"><in><al><a v=\"next\"/></al></in>"
                  "</attrGroup></dataResponse>\n",
                  sent());
        EXPECT_EQ(0, cplib::outstandingRequests->size());
    }
}

}  // namespace
