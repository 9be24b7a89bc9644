// Multithreaded mode: one thread waits for requests while others answer
// data requests of different groups, answer tasks and send events, all at
// once.  Every message must arrive whole and the outstanding table must end
// empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zun/cp.h"
#include "provider_client/cp_internal.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_agent.h"
#include "tests/support/xml_check.h"

namespace {

// The totals fit the request loop in the test: a task goes out on every third pass, so 200 tasks
// take passes 0 to 597 and finish within the 600 passes of the data requests. With the 400 events
// that makes 1200 messages to account for. kGroups is also the index of the task queue, one past
// the group queues.
const int kGroups = 3;
const int kDataRequests = 600;
const int kTaskRequests = 200;
const int kEvents = 400;
const char *const kGroupNames[kGroups] = {"Epoch", "Epoch_All", "Packet_References"};

// Ids handed from the waiting thread to one answering thread.
class IdQueue {
public:
    // One thread pops from each queue, so waking one waiter is enough.
    void push(std::string id) {
        std::lock_guard<std::mutex> lock(mu_);
        ids_.push_back(std::move(id));
        cv_.notify_one();
    }
    // Ids already queued are still handed out after this. The waiting thread calls it once its
    // loop has ended, so no push follows.
    void close() {
        std::lock_guard<std::mutex> lock(mu_);
        closed_ = true;
        cv_.notify_one();
    }
    // Blocks until there is an id or the queue is closed. False means closed and drained, which
    // ends the answering thread.
    bool pop(std::string *id) {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return closed_ || !ids_.empty(); });
        // Emptiness is tested rather than closed_, so a close that overtakes queued ids loses none
        // of them.
        if (ids_.empty()) return false;
        *id = ids_.front();
        ids_.pop_front();
        return true;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::string> ids_;
    bool closed_ = false;
};

// What each answer looks like, for the ids the agent used.
int numberOf(const std::string &id) { return std::stoi(id.substr(1)); }

// The angle brackets force escaping on every row: row 1 of d7 is d7<1> here and d7&lt;1&gt; in the
// message.
std::string rowValue(const std::string &id, int row) {
    return id + "<" + std::to_string(row) + ">";
}

// Must follow the same rules as answerData. d5 is an error with rc -5, d7 has 7 % 4 = 3 rows, and
// d4 has none, so its group element is empty.
std::string expectedData(const std::string &id, int group) {
    int n = numberOf(id);
    std::string m = "<dataResponse id=\"" + id + "\"><attrGroup name=\"" + kGroupNames[group] + "\">";
    // d0 lands here too and gives rc 0.
    if (n % 5 == 0) return m + "<error rc=\"" + std::to_string(-n) + "\"/></attrGroup></dataResponse>\n";
    for (int r = 0; r < n % 4; ++r)
        m += "<in><al><a v=\"" + id + "&lt;" + std::to_string(r) + "&gt;\"/><a v=\"\"/></al></in>";
    return m + "</attrGroup></dataResponse>\n";
}

// The id alone decides the answer, so the expected text can be computed before anything is sent.
void answerData(const std::string &id) {
    int n = numberOf(id);
    if (n % 5 == 0) {
        EXPECT_EQ(CP_OK, cp_SendError(-n, id.c_str()));
        return;
    }
    // Rows collect under their id until cp_SendData sends them as one response. The null second
    // value arrives as an empty v.
    for (int r = 0; r < n % 4; ++r) {
        std::string v = rowValue(id, r);
        const char *values[] = {v.c_str(), nullptr};
        EXPECT_EQ(CP_OK, cp_SetAttributeValues(values, 2, id.c_str()));
    }
    EXPECT_EQ(CP_OK, cp_SendData(id.c_str()));
}

// The return code is the id's number: t7 gives rc 7 and the output "out t7".
std::string expectedTask(const std::string &id) {
    return "<taskResponse id=\"" + id + "\" rc=\"" + std::to_string(numberOf(id)) +
           "\"><output value=\"out " + id + "\" inst=\"i\"/></taskResponse>\n";
}

void answerTask(const std::string &id) {
    std::string out = "out " + id;
    const char *outputs[] = {out.c_str()};
    const char *instances[] = {"i"};
    EXPECT_EQ(CP_OK, cp_SendTaskRCWithOutput(numberOf(id), id.c_str(), instances, 1, outputs, 1));
}

// Event 4 carries the value e4 and subnode s4 in group 4 % 3 = 1, Epoch_All.
std::string expectedEvent(int n) {
    return "<pureEvent subnode=\"s" + std::to_string(n) + "\"><attrGroup name=\"" +
           kGroupNames[n % kGroups] + "\"><in><al><a v=\"e" + std::to_string(n) +
           "\"/></al></in></attrGroup></pureEvent>\n";
}

// The threads use handles and queues by reference, so all are joined before either goes out of
// scope. The answers may come in any order, so both lists are sorted before they are compared.
TEST(Multithreaded, AnswersFromManyThreadsArriveWhole) {
    RUN_IN_CHILD({
        testsupport::FakeAgent agent;
        cp_setPort(agent.port());
        const char *properties[] = {"CP_MULTITHREADED=1"};
        ASSERT_EQ(CP_OK, cp_OpenConnectionWithProperties(properties, 1));
        int handles[kGroups] = {};
        for (int g = 0; g < kGroups; ++g)
            ASSERT_EQ(CP_OK, cp_RegisterAttrGroup(kGroupNames[g], 1, &handles[g]));
        ASSERT_EQ(CP_OK, cp_RegistrationComplete());
        ASSERT_NE(std::string::npos, agent.nextMessage().find(" threaded=\"1\""));

        std::vector<std::string> expected;
        std::string requests;
        for (int i = 0, d = 0, t = 0; d < kDataRequests || t < kTaskRequests; ++i) {
            if (d < kDataRequests) {
                std::string id = "d" + std::to_string(d);
                int g = d % kGroups;
                requests += "<dataRequest id=\"" + id + "\"><attrGroup name=\"" + kGroupNames[g] +
                            "\"/></dataRequest>\n";
                expected.push_back(expectedData(id, g));
                ++d;
            }
            // Mixes tasks in among the data requests, so both kinds are being answered at the same
            // time.
            if (t < kTaskRequests && i % 3 == 0) {
                std::string id = "t" + std::to_string(t);
                requests += "<taskRequest id=\"" + id + "\"><task command=\"c\"/></taskRequest>\n";
                expected.push_back(expectedTask(id));
                ++t;
            }
        }
        for (int e = 0; e < kEvents; ++e) expected.push_back(expectedEvent(e));

        // Rows for one group come from one thread at a time: one thread per
        // group, one for tasks, one for events.
        IdQueue queues[kGroups + 1];
        std::vector<std::thread> threads;
        for (int q = 0; q <= kGroups; ++q)
            threads.emplace_back([&, q] {
                // q is captured by value because the loop goes on changing it while the thread
                // runs.
                std::string id;
                while (queues[q].pop(&id)) q < kGroups ? answerData(id) : answerTask(id);
            });
        threads.emplace_back([&] {
            for (int e = 0; e < kEvents; ++e) {
                std::string value = "e" + std::to_string(e);
                std::string subnode = "s" + std::to_string(e);
                const char *values[] = {value.c_str()};
                EXPECT_EQ(CP_OK, cp_SendSubnodeEventData(values, 1, &handles[e % kGroups],
                                                         subnode.c_str()));
            }
        });
        // The agent sends in small bursts, so waiting overlaps answering.
        std::thread feeder([&] {
            // The shutdown goes last, so the waiting loop sees every request before it ends.
            EXPECT_TRUE(agent.sendInPiecesOf(requests + "<shutdown/>\n", 700, 1));
        });

        for (;;) {
            cp_Request *r = nullptr;
            ASSERT_EQ(CP_OK, cp_WaitForRequest(&r));
            // Kept because the record is freed before the type is tested for the last time.
            int type = r->type;
            if (type == CP_COLLECTDATA) {
                // The handle is the address given at registration, so its distance from the start
                // of the array is the group number: &handles[2] gives 2.
                int g = static_cast<const int *>(r->handle) - handles;
                // push takes a std::string, so the queue has its own copy of the id before the
                // record is freed.
                queues[g].push(r->requestID);
            } else if (type == CP_TASKREQUEST) {
                queues[kGroups].push(r->requestID);
            }
            // Freed before the break, so the shutdown's record is released as well.
            cp_FreeRequest(r);
            if (type == CP_SHUTDOWN) break;
        }
        feeder.join();
        for (IdQueue &q : queues) q.close();
        for (std::thread &t : threads) t.join();

        std::vector<std::string> got;
        for (size_t i = 0; i < expected.size(); ++i) {
            std::string m;
            ASSERT_TRUE(agent.nextMessage(&m)) << "only " << i << " messages";
            std::string error;
            // Catches a message broken by another thread's bytes and prints it, which the
            // comparison of the whole lists would make hard to find.
            EXPECT_TRUE(testsupport::isWellFormedXml(m, &error)) << error << "\n" << m;
            got.push_back(m);
        }
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(expected, got);
        EXPECT_EQ(0, cplib::outstandingRequests->size());
        EXPECT_EQ(CP_OK, cp_CloseConnection());
    });
}

}  // namespace
