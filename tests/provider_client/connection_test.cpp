// Opening the connection, registering attribute groups, the registration
// message, closing, and the state checks, against the fake agent.
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "zun/cp.h"
#include "provider_client/cp_internal.h"
#include "tests/support/child_process.h"
#include "tests/support/failing_alloc.h"
#include "tests/support/fake_agent.h"
#include "tests/support/sleep_recorder.h"
#include "tests/support/trace_capture.h"
#include "tests/support/xml_check.h"

namespace {

using testsupport::FakeAgent;
using testsupport::nextCheckedMessage;

// The registration example: registered as Epoch, Epoch_All,
// Packet_References, listed in the table's order.
const char kThreeGroups[] =
    "<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"Epoch_All\" ver=\"1\"/>"
    "<attrGroup name=\"Epoch\" ver=\"1\"/><attrGroup name=\"Packet_References\" ver=\"1\"/>"
    "</attrGroupList></cpciRegister>\n";

// The handles are static because the library keeps the pointer it is given, and lookups compare
// that address. Three separate variables make each group findable on its own. The chain stops at
// the first refusal, so false can leave some of the groups registered.
bool registerThreeGroups() {
    static int epoch, epochAll, packets;
    return cp_RegisterAttrGroup("Epoch", 1, &epoch) == CP_OK &&
           cp_RegisterAttrGroup("Epoch_All", 1, &epochAll) == CP_OK &&
           cp_RegisterAttrGroup("Packet_References", 1, &packets) == CP_OK;
}

// Gives the live record, which the table owns: do not hold it across a close or a second
// registration of the same name. With no table, as after a close, or with an unknown name the
// result is null, so tests can call this in any state.
AGPTR *group(const char *name) {
    return cplib::agHash ? static_cast<AGPTR *>(cplib::agHash->get(name)) : nullptr;
}

// A forked child inherits whatever earlier tests of this process did to the
// library's process-wide variables: put back their initial values.
void startAsNewProcess() {
    // Closing does not forget the port or the threading flag, so both are put back by hand below.
    cp_CloseConnection();
    // With -1 no port is known yet, and the next open looks it up again. Any port left from an
    // earlier test would be used in place of the environment and the properties.
    cplib::port = -1;
    cplib::multiThreaded = false;
    cplib::initial_string_size = 4096;
    // The environment passes through a fork too, so a value set by the shell that started the
    // tests would otherwise decide the outcome.
    unsetenv("CP_PORT");
    unsetenv("CDP_CPCI_INITIAL_SIZE");
    unsetenv("AGENT_ENV_FILE");
}

// Connected through cp_setPort, so the port lookup does not matter here.
class Connection : public ::testing::Test {
protected:
    // Stops short of connecting, because some tests need the closed state or another port first.
    // The close drops anything that an earlier test left in the library's globals.
    void SetUp() override {
        cp_CloseConnection();
        cp_setPort(agent.port());
    }
    void TearDown() override { cp_CloseConnection(); }

    // The ASSERT macros return from this helper only, so after a failure here the calling test
    // still runs on. May be called repeatedly in one test, since the library's open closes the
    // connection that stands.
    void open() {
        ASSERT_EQ(CP_OK, cp_OpenConnection());
        ASSERT_EQ(OPEN_SOCKET_STATE, cplib::state);
        // The agent is asked for the running total of connections, so the count must go up exactly
        // once per successful open. Waiting for a fixed 1 would let a second open pass on the
        // strength of the first.
        ASSERT_TRUE(agent.waitForConnection(5000, ++connections));
    }

    // googletest builds a new fixture for each test, so the agent and the count start afresh
    // together. TearDown runs before the members are destroyed, so the library lets go of the
    // connection while the agent still exists.
    FakeAgent agent;
    int connections = 0;
};

// Epoch is registered first but Epoch_All is listed first: the order comes from walking the table,
// not from the order of the calls.
TEST_F(Connection, RegistrationListsTheGroupsInTableOrder) {
    open();
    ASSERT_TRUE(registerThreeGroups());
    EXPECT_EQ(CP_OK, cp_RegistrationComplete());
    EXPECT_EQ(REG_COMPLETE_STATE, cplib::state);
    EXPECT_EQ(kThreeGroups, nextCheckedMessage(agent));
}

// One group of a row below. It has no handle, since the message carries only name and version.
struct Registration {
    const char *name;
    int version;
};

// The version goes out as plain signed decimal with no range check, so -3 and 2147483647 both
// appear as given. In the name each of the four special characters becomes an entity: a&b"c<d> is
// sent as a&amp;b&quot;c&lt;d&gt;.
TEST_F(Connection, RegistrationMessages) {
    struct Case {
        const char *what;
        std::vector<Registration> groups;
        const char *expected;
    } cases[] = {
        {"no groups", {}, "<cpciRegister ver=\"5\"><attrGroupList></attrGroupList></cpciRegister>\n"},
        {"negative version, name with special characters",
         {{"a&b\"c<d>", -3}},
         "<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"a&amp;b&quot;c&lt;d&gt;\" "
         "ver=\"-3\"/></attrGroupList></cpciRegister>\n"},
        {"large version", {{"G", INT_MAX}},
         "<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"G\" ver=\"2147483647\"/>"
         "</attrGroupList></cpciRegister>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every row needs its own open: completing the registration ends the state in which groups
        // are accepted, and reopening also drops the groups of the row before.
        open();
        for (const Registration &r : c.groups)
            ASSERT_EQ(CP_OK, cp_RegisterAttrGroup(r.name, r.version, nullptr));
        EXPECT_EQ(CP_OK, cp_RegistrationComplete());
        EXPECT_EQ(c.expected, nextCheckedMessage(agent));
    }
}

// The name alone identifies a group. The second call leaves one entry, with the new version 2 and
// the new handle, and the first handle no longer finds anything.
TEST_F(Connection, SecondRegistrationOfANameReplacesTheFirst) {
    open();
    int first, second;
    ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("Epoch", 1, &first));
    ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("Epoch", 2, &second));
    ASSERT_EQ(1, cplib::agHash->size());
    EXPECT_STREQ("Epoch", cplib::getAttrGroup(&second));
    EXPECT_EQ(nullptr, cplib::getAttrGroup(&first));
    // The table's key is the live record's own name, not a released one.
    HashMapIterator it = cplib::agHash->iterator();
    // A new iterator stands before the first entry, so next() must come before the key or the data
    // is read.
    ASSERT_TRUE(it.hasNext());
    it.next();
    // This compares the two addresses, not the text. A key with equal text in other storage would
    // fail here, as it must: such a key could outlive or be released apart from its record.
    EXPECT_EQ(static_cast<AGPTR *>(it.getData())->name, it.getKey());
    EXPECT_EQ(CP_OK, cp_RegistrationComplete());
    EXPECT_EQ("<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"Epoch\" ver=\"2\"/>"
              "</attrGroupList></cpciRegister>\n",
              nextCheckedMessage(agent));
}

// The lookup walks the table and compares handle addresses; the values behind them do not matter,
// so the variables stay uninitialised.
TEST_F(Connection, GroupsAreFoundByTheirHandle) {
    open();
    int epoch, shared, unknown;
    ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("Packet_References", 1, &epoch));
    ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("Epoch", 1, &shared));
    ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("Epoch_All", 1, &shared));
    EXPECT_STREQ("Packet_References", cplib::getAttrGroup(&epoch));
    // Two groups with one handle: the first in table order.
    EXPECT_STREQ("Epoch_All", cplib::getAttrGroup(&shared));
    // An address that was never registered and a null both give null, as does any handle once the
    // close has removed the table.
    EXPECT_EQ(nullptr, cplib::getAttrGroup(&unknown));
    EXPECT_EQ(nullptr, cplib::getAttrGroup(nullptr));
    cp_CloseConnection();
    EXPECT_EQ(nullptr, cplib::getAttrGroup(&epoch));
}

// The expected capacity is read from the variable, not written as 4096, because the open may have
// taken another size from the environment.
TEST_F(Connection, ResponseBuffersStartWithTheConfiguredSize) {
    open();
    ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("Epoch", 1, nullptr));
    AGPTR *epoch = group("Epoch");
    ASSERT_NE(nullptr, epoch);
    EXPECT_EQ(cplib::initial_string_size, epoch->responseBuffer->capacity());
    EXPECT_EQ(100, epoch->responseBuffer->percentIncrement());
    EXPECT_EQ(0, epoch->responseBuffer->size());
}

// Both calls are allowed only between the open and the completion. The rows try each of them on
// either side of that span: before any open, and after the registration was completed.
TEST_F(Connection, CallsInTheWrongState) {
    struct Case {
        const char *what;
        int stateBefore;
        bool registration;  // else cp_RegistrationComplete
    } cases[] = {
        {"register, never opened", CLOSED_STATE, true},
        {"complete, never opened", CLOSED_STATE, false},
        {"register after completion", REG_COMPLETE_STATE, true},
        {"complete twice", REG_COMPLETE_STATE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Brings every row to the closed state first. The rows that start there need nothing more;
        // the others go on through a full open and completion.
        cp_CloseConnection();
        if (c.stateBefore == REG_COMPLETE_STATE) {
            open();
            ASSERT_EQ(CP_OK, cp_RegistrationComplete());
            // Takes the setup's own registration message off the agent, so that the check after
            // the loop can only find something sent by a refused call.
            nextCheckedMessage(agent);
        }
        // Starts after the setup, so only the call under test is recorded.
        testsupport::TraceCapture trace("error");
        int rc = c.registration ? cp_RegisterAttrGroup("Epoch", 1, nullptr)
                                : cp_RegistrationComplete();
        EXPECT_EQ(CP_ERR_STATE, rc);
        // A refused call must not move the state, or the next call would be judged by the wrong
        // one.
        EXPECT_EQ(c.stateBefore, cplib::state);
        std::string expected = "Called with illegal state.  Expected 1 (OPEN_SOCKET_STATE), got " +
                               std::to_string(c.stateBefore) + ".";
        // Comparing the whole list also proves that the message is traced once only and under the
        // name of the function that was called.
        EXPECT_EQ(std::vector<std::string>({expected}),
                  trace.messages(c.registration ? "cp_RegisterAttrGroup"
                                                : "cp_RegistrationComplete"));
    }
    // Nothing more went out.
    EXPECT_EQ("", agent.nextMessage(50));
}

// A failed write is reported, but the state moves on all the same. The caller cannot register more
// groups or complete again on this connection; it has to open a new one.
TEST_F(Connection, FailedRegistrationWriteStillCompletes) {
    open();
    ASSERT_TRUE(registerThreeGroups());
    // Closes the descriptor behind the library's back while its state still says open, so the
    // coming write fails with EBADF.
    cplib::clientSocket->closeSocket();
    testsupport::TraceCapture trace;
    EXPECT_EQ(CP_ERR_WRITE, cp_RegistrationComplete());
    EXPECT_EQ(REG_COMPLETE_STATE, cplib::state);
    EXPECT_TRUE(trace.contains("socket write error:" + std::to_string(EBADF)));
    EXPECT_EQ(CP_ERR_STATE, cp_RegisterAttrGroup("Late", 1, nullptr));
}

// Closes from each state in turn: closed, open with groups, and registered with requests
// outstanding. Every close returns CP_OK, and one with nothing to close changes nothing.
TEST_F(Connection, CloseInAnyStateAndRepeatedly) {
    EXPECT_EQ(CP_OK, cp_CloseConnection());
    EXPECT_EQ(CP_OK, cp_CloseConnection());
    EXPECT_EQ(CLOSED_STATE, cplib::state);

    open();
    ASSERT_TRUE(registerThreeGroups());
    EXPECT_EQ(CP_OK, cp_CloseConnection());
    EXPECT_TRUE(agent.waitForPeerClose());

    open();
    ASSERT_TRUE(registerThreeGroups());
    ASSERT_EQ(CP_OK, cp_RegistrationComplete());
    // Outstanding requests are released with the table.
    ASSERT_TRUE(cplib::outstandingAdd("17", OUTSTANDING_DATA, group("Epoch")));
    // A task request belongs to no group, so its entry holds a null where the data request holds a
    // record of the group table.
    ASSERT_TRUE(cplib::outstandingAdd("task-1", OUTSTANDING_TASK, nullptr));
    EXPECT_EQ(CP_OK, cp_CloseConnection());
    EXPECT_EQ(CP_OK, cp_CloseConnection());
    EXPECT_EQ(CLOSED_STATE, cplib::state);
    EXPECT_EQ(nullptr, cplib::clientSocket);
    EXPECT_EQ(nullptr, cplib::agHash);
    EXPECT_EQ(nullptr, cplib::outstandingRequests);
    // The lookup must cope with the table being gone, not just empty.
    EXPECT_FALSE(cplib::outstandingFind("17", nullptr));
    EXPECT_TRUE(agent.waitForPeerClose());
    EXPECT_EQ(CP_ERR_STATE, cp_RegisterAttrGroup("Epoch", 1, nullptr));
    // The port stays known.
    EXPECT_EQ(agent.port(), cplib::port);
}

// No close stands between the two opens; the second one does it itself. The new connection starts
// with an empty table, and only the group registered after it is announced.
TEST_F(Connection, OpeningTwiceForgetsTheGroups) {
    open();
    ASSERT_TRUE(registerThreeGroups());
    open();
    EXPECT_TRUE(agent.waitForConnection(5000, 2));
    EXPECT_EQ(0, cplib::agHash->size());
    ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("Other", 7, nullptr));
    ASSERT_EQ(CP_OK, cp_RegistrationComplete());
    EXPECT_EQ("<cpciRegister ver=\"5\"><attrGroupList><attrGroup name=\"Other\" ver=\"7\"/>"
              "</attrGroupList></cpciRegister>\n",
              nextCheckedMessage(agent));
}

// A failed connect leaves the library closed by its state but not empty: the objects made for the
// attempt stay until the next open or close.
TEST_F(Connection, FailedConnectIsCleanedUpByTheNextOpen) {
    FakeAgent refusing(false);
    cp_setPort(refusing.port());
    {
        testsupport::SleepRecorder sleeps;
        EXPECT_EQ(CP_ERR_CONNECT, cp_OpenConnection());
        // Four waits, each twice the one before, 30 in all. The recorder stands in for the real
        // sleep, so the test does not wait for them.
        EXPECT_EQ(std::vector<int>({2, 4, 8, 16}), sleeps.sleeps());
    }
    EXPECT_EQ(CLOSED_STATE, cplib::state);
    // The empty tables and the unconnected socket object stay behind ...
    EXPECT_NE(nullptr, cplib::clientSocket);
    // So a table that is not null does not mean an open connection; the state decides, as the
    // refused registration shows.
    EXPECT_NE(nullptr, cplib::agHash);
    EXPECT_EQ(CP_ERR_STATE, cp_RegisterAttrGroup("Epoch", 1, nullptr));

    // ... and the next open releases them before making its own.
    cp_setPort(agent.port());
    testsupport::TraceCapture trace;
    // The failed attempt went to the other agent, so this is still the first connection that this
    // one counts.
    open();
    bool closed = false;
    // The state was closed already and cannot show the cleanup. The proof is a traced
    // cp_CloseConnection within the open; the one in SetUp came before the capture and does not
    // count.
    for (const testsupport::TraceRecord &r : trace.records())
        if (r.function == "cp_CloseConnection" && r.kind == 0) closed = true;
    EXPECT_TRUE(closed) << trace.all();
}

// Fails each allocation of a registration in turn, first for a new name, then for a replaced one.
// Whichever fails, the table must keep its two entries, Kept and Counted, with the old record of
// Kept untouched.
TEST_F(Connection, RegistrationSurvivesEveryFailedAllocation) {
    open();
    int handle, other;
    ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("Kept", 1, &handle));
    int count;
    {
        // A dry run that fails nothing and only counts what a new name needs. Its group stays in
        // the table, which is why the size below is 2.
        testsupport::FailingAlloc counting;
        ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("Counted", 1, &handle));
        count = counting.allocations();
    }
    // A lower count would mean that some allocations escape the counter, and the loop would then
    // never fail them.
    ASSERT_GE(count, 4);
    // New comes first because it must fail throughout and so leaves the table alone. Kept succeeds
    // in its last round, which replaces the record that the checks in the loop rely on.
    for (const char *name : {"New", "Kept"}) {
        for (int nth = 1; nth <= count; ++nth) {
            SCOPED_TRACE(std::string(name) + ", allocation " + std::to_string(nth));
            int rc;
            {
                // The braces end the failing before the checks run, since those allocate memory
                // themselves.
                testsupport::FailingAlloc fail(nth);
                rc = cp_RegisterAttrGroup(name, 2, &other);
            }
            // A new name needs one allocation more (the table entry) than a
            // replaced one; the rest fail with the table as it was.
            if (rc == CP_OK) {
                // Only the replacement may succeed, and only in the last round. With a count of 5,
                // say, it makes 4 allocations: rounds 1 to 4 fail, and in round 5 there is no
                // fifth one to fail.
                ASSERT_STREQ("Kept", name);
                ASSERT_EQ(count, nth);
                break;
            }
            EXPECT_EQ(CP_ERR_STATE, rc);
            EXPECT_EQ(2, cplib::agHash->size());
            AGPTR *kept = group("Kept");
            ASSERT_NE(nullptr, kept);
            EXPECT_EQ(1, kept->version);
            EXPECT_EQ(&handle, kept->handle);
            EXPECT_EQ(nullptr, group("New"));
        }
    }
    EXPECT_EQ(2, group("Kept")->version);
}

// The return code is the same as for a wrong state, so only the trace tells the causes apart. The
// numbers follow the order in which the record and its name are allocated; a new allocation ahead
// of them would shift both.
TEST_F(Connection, AllocationFailureMessages) {
    open();
    struct Case {
        int nth;
        const char *message;
    } cases[] = {
        {1, "malloc failed for creating AGPTR."},
        {2, "strdup failed for agPtr->name."},
    };
    for (const Case &c : cases) {
        testsupport::TraceCapture trace("error");
        int rc;
        {
            testsupport::FailingAlloc fail(c.nth);
            rc = cp_RegisterAttrGroup("Epoch", 1, nullptr);
        }
        EXPECT_EQ(CP_ERR_STATE, rc);
        EXPECT_EQ(std::vector<std::string>({c.message}), trace.messages("cp_RegisterAttrGroup"));
    }
}

// --- Cases that need the process-wide variables as a new process has them.

struct PortCase {
    const char *what;
    const char *env;                      // CP_PORT: "right", "wrong", other text, or null
    std::vector<const char *> properties; // "right"/"wrong" stand for the ports
    const char *setPort;                  // cp_setPort before the open, or null
    int expectedRc;
};

// The order is cp_setPort, then the environment, then the first property with exactly that name.
// The agent on the wrong port refuses connections, so a wrong choice shows as a failed connect.
// The agents' ports are known only at run time, so the rows hold words that are replaced in the
// child.
TEST(ConnectionPort, Precedence) {
    const PortCase cases[] = {
        {"environment alone", "right", {}, nullptr, CP_OK},
        {"property alone, not the first", nullptr, {"OTHER=1", "CP_PORT=right"}, nullptr, CP_OK},
        {"environment before property", "right", {"CP_PORT=wrong"}, nullptr, CP_OK},
        {"cp_setPort before both", "wrong", {"CP_PORT=wrong"}, "right", CP_OK},
        {"first matching property", nullptr, {"CP_PORT=right", "CP_PORT=wrong"}, nullptr, CP_OK},
        {"a prefix is not the name", nullptr, {"CP_PORTX=wrong", "CP_PORT=right"}, nullptr, CP_OK},
        {"text that is no number is port 0", "no number", {}, nullptr, CP_ERR_CONNECT},
    };
    for (const PortCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs its own process, because a port once found is kept and would decide all
        // the rows after it.
        RUN_IN_CHILD({
            startAsNewProcess();
            FakeAgent right;
            FakeAgent wrong(false);
            auto port = [&](const std::string &text) {
                // Only these two words are replaced. Other values, such as the 1 of OTHER=1 or the
                // text that is no number, pass through unchanged.
                if (text == "right") return std::to_string(right.port());
                if (text == "wrong") return std::to_string(wrong.port());
                return text;
            };
            if (c.env) setenv("CP_PORT", port(c.env).c_str(), 1);
            std::vector<std::string> texts;
            for (const char *p : c.properties) {
                std::string s = p;
                size_t eq = s.find('=');
                // Keeps the name with its equals sign and translates only the value. All texts are
                // stored before pointers to them are taken, because a growing vector may move its
                // strings.
                texts.push_back(s.substr(0, eq + 1) + port(s.substr(eq + 1)));
            }
            std::vector<const char *> properties;
            for (const std::string &t : texts) properties.push_back(t.c_str());
            if (c.setPort) cp_setPort(atoi(port(c.setPort).c_str()));

            testsupport::SleepRecorder sleeps;  // a wrong port fails at once
            EXPECT_EQ(c.expectedRc,
                      cp_OpenConnectionWithProperties(
                          properties.empty() ? nullptr : properties.data(),
                          static_cast<int>(properties.size())));
            if (c.expectedRc == CP_OK) {
                EXPECT_EQ(right.port(), cplib::port);
                EXPECT_TRUE(right.waitForConnection());
            } else {
                // The only failing row is the one with text for a port. It is read as 0, and that
                // 0 is kept although the connect failed.
                EXPECT_EQ(0, cplib::port);
            }
            cp_CloseConnection();
        });
    }
}

// The message depends on the count: with no properties it names the environment, otherwise the
// list. The second row has a property in its array but passes a count of 0, so it is not looked
// at. CP_port does not match, as case matters.
TEST(ConnectionPort, MissingPort) {
    struct Case {
        std::vector<const char *> properties;
        bool nullArray;
        int count;
        const char *message;
    } cases[] = {
        {{}, true, 0, "CP_PORT not found in the environment"},
        {{"CP_MULTITHREADED=1"}, false, 0, "CP_PORT not found in the environment"},
        {{"CP_MULTITHREADED=1", "CP_port=5"}, false, 2, "CP_PORT not found in the proerties list"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // The last row asks for threading too, yet the flag must stay false: without a port the
        // call gives up before it applies anything.
        RUN_IN_CHILD({
            startAsNewProcess();
            testsupport::TraceCapture trace("none");  // traced at every level
            EXPECT_EQ(CP_ERR_NO_PORT,
                      cp_OpenConnectionWithProperties(c.nullArray ? nullptr : c.properties.data(),
                                                      c.count));
            EXPECT_EQ(std::vector<std::string>({c.message}),
                      trace.messages("cp_OpenConnectionWithProperties"));
            // Nothing was touched.
            EXPECT_EQ(-1, cplib::port);
            EXPECT_EQ(CLOSED_STATE, cplib::state);
            EXPECT_EQ(nullptr, cplib::agHash);
            EXPECT_EQ(nullptr, cplib::clientSocket);
            EXPECT_FALSE(cplib::multiThreaded);
        });
    }
}

// The first open takes the port from the environment. Changing the variable and then removing it
// has no effect on the next two opens, so one agent sees all three connections and the other none.
TEST(ConnectionPort, KeptForTheWholeProcess) {
    RUN_IN_CHILD({
        startAsNewProcess();
        FakeAgent agent;
        FakeAgent other;
        setenv("CP_PORT", std::to_string(agent.port()).c_str(), 1);
        ASSERT_EQ(CP_OK, cp_OpenConnection());
        cp_CloseConnection();
        setenv("CP_PORT", std::to_string(other.port()).c_str(), 1);
        ASSERT_EQ(CP_OK, cp_OpenConnection());
        unsetenv("CP_PORT");
        ASSERT_EQ(CP_OK, cp_OpenConnection());
        EXPECT_TRUE(agent.waitForConnection(5000, 3));
        EXPECT_EQ(0, other.connectionCount());
        cp_CloseConnection();
    });
}

// The property counts by being there, whatever its value: even 0 or nothing after the equals sign
// turns threading on. The name must match in full, so an extra letter at either end leaves it off.
TEST(ConnectionProperties, MultiThreadedWithAnyValue) {
    struct Case {
        const char *property;
        bool threaded;
    } cases[] = {
        {"CP_MULTITHREADED=0", true},
        {"CP_MULTITHREADED=", true},
        {"CP_MULTITHREADED=yes", true},
        {"CP_MULTITHREADEDX=1", false},
        {"XCP_MULTITHREADED=1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.property);
        // Since the flag is never reset, a row that sets it would spoil the later rows that expect
        // it off if they shared a process.
        RUN_IN_CHILD({
            startAsNewProcess();
            FakeAgent agent;
            cp_setPort(agent.port());
            testsupport::TraceCapture trace("none");  // traced at every level
            const char *properties[] = {c.property};
            ASSERT_EQ(CP_OK, cp_OpenConnectionWithProperties(properties, 1));
            EXPECT_EQ(c.threaded, trace.contains("Custom provider is multiThreaded."));
            // Never reset: a later open without properties keeps it.
            cp_CloseConnection();
            ASSERT_EQ(CP_OK, cp_OpenConnection());
            ASSERT_EQ(CP_OK, cp_RegisterAttrGroup("Epoch", 1, nullptr));
            ASSERT_EQ(CP_OK, cp_RegistrationComplete());
            EXPECT_EQ(std::string("<cpciRegister ver=\"5\"") + (c.threaded ? " threaded=\"1\"" : "") +
                          "><attrGroupList><attrGroup name=\"Epoch\" ver=\"1\"/></attrGroupList>"
                          "</cpciRegister>\n",
                      nextCheckedMessage(agent));
            cp_CloseConnection();
        });
    }
}

// Values below 256 are raised to 256, among them -7 and text that is no number; from 256 up the
// size is taken exactly, so 5000 stays 5000. Unset leaves the initial 4096.
TEST(ConnectionProperties, InitialResponseBufferSize) {
    struct Case {
        const char *value;  // CDP_CPCI_INITIAL_SIZE, or null for unset
        int capacity;       // -1: registration runs out of memory
    } cases[] = {
        {nullptr, 4096},   {"100", 256},  {"no number", 256}, {"255", 256},
        {"256", 256},      {"5000", 5000}, {"-7", 256},
        {"99999999999", -1},  // beyond int: held at its end, too large to allocate
        {"2147483647", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        RUN_IN_CHILD({
            startAsNewProcess();
            FakeAgent agent;
            cp_setPort(agent.port());
            if (c.value) setenv("CDP_CPCI_INITIAL_SIZE", c.value, 1);
            ASSERT_EQ(CP_OK, cp_OpenConnection());
            int rc = cp_RegisterAttrGroup("Epoch", 1, nullptr);
            if (c.capacity < 0) {
                // The open itself succeeds even with a size that cannot be allocated. The failure
                // comes only here, when the group's buffer is made, and leaves no entry behind.
                EXPECT_EQ(CP_ERR_STATE, rc);
                EXPECT_EQ(nullptr, group("Epoch"));
            } else {
                ASSERT_EQ(CP_OK, rc);
                EXPECT_EQ(c.capacity, group("Epoch")->responseBuffer->capacity());
            }
            cp_CloseConnection();
        });
    }
}

// The value 300 is above the minimum of 256 and differs from the initial 4096, so it can only have
// come from the variable.
TEST(ConnectionProperties, InitialSizeIsReadAlsoWhenTheConnectFails) {
    RUN_IN_CHILD({
        startAsNewProcess();
        FakeAgent refusing(false);
        cp_setPort(refusing.port());
        setenv("CDP_CPCI_INITIAL_SIZE", "300", 1);
        testsupport::SleepRecorder sleeps;
        EXPECT_EQ(CP_ERR_CONNECT, cp_OpenConnection());
        EXPECT_EQ(300, cplib::initial_string_size);
        cp_CloseConnection();
    });
}

}  // namespace
