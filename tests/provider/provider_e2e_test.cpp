// gm_neb_client end to end: started by the agent simulator, with the
// stand-in installation laid out in a temporary folder.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/provider/sim_events.h"
#include "tests/support/sim_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using simevents::Event;
using simevents::Row;

const std::string kFam = "5a0000011c2d4e5f8a9b0c1d2e3f4a5b";  // 32 characters
// Ends with its line feed, so the next script line can be appended directly. A case that adds
// another value to this start line must strip that last character first.
const std::string kEpochStart = "start Epoch FAMUUID=" + kFam + "\n";

// What one run leaves behind, filled by run() after the simulator has returned. The -1 stands
// until a status has been stored, so a run that gave none cannot pass for success.
struct ProviderRun {
    int simStatus = -1;
    std::vector<Event> events;
    std::string trace;
    std::vector<std::string> log;  // one line per collection command

    // Returns the first match in the order the simulator reported; an empty id matches events of
    // that kind whatever their id. The pointer goes into this object's events, so it must not
    // outlive the ProviderRun, and callers check it for null before use.
    const Event *find(const std::string &kind, const std::string &id = "") const {
        for (const Event &e : events)
            if (e.event == kind && (id.empty() || e.id == id)) return &e;
        return nullptr;
    }
    // -1 when the simulator reported no exit event, so a comparison with 0 also fails for a
    // provider whose end was not seen.
    long exitStatus() const {
        const Event *e = find("exit");
        return e ? e->status : -1;
    }
    // A plain substring search over the whole trace: it says nothing about how often or in what
    // order the texts came.
    bool traced(const std::string &text) const { return trace.find(text) != std::string::npos; }
    // Text for failure messages. It leaves out the rows and the error codes, so a wrong answer
    // shows there by its kind, id and group.
    std::string output() const {
        std::string s;
        for (const Event &e : events) s += e.event + " " + e.id + " " + e.group + " " + e.text + "\n";
        return s;
    }
};

// Splits at line feeds and drops them. "a\nb" and "a\nb\n" both give two entries, and an empty
// text gives none, which is how a test sees that no command was logged. An empty line in the
// middle is kept as an empty entry.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0, lf;
    while ((lf = text.find('\n', start)) != std::string::npos) {
        out.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

// The command's exit status, or -1 when the shell did not end by itself. A real status lies
// between 0 and 255, so -1 cannot be confused with one.
int shell(const std::string &command) {
    int st = system(command.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class ProviderE2E : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so changes a test makes to env_, home_ or
    // provider_ do not reach the next test. The variables are removed from the test process itself
    // because the processes it starts inherit its environment.
    void SetUp() override {
        // Only what a case sets reaches the provider.
        for (const char *name : {"VANTOHOME", "GM_CACHE_DIR", "CP_PORT", "AGENT_TRACE",
                                 "AGENT_TRACE_FILE", "GM_STANDIN_ONLY", "GM_STANDIN_CACHE",
                                 "GM_STANDIN_EXIT", "GM_STANDIN_SIGNAL", "GM_STANDIN_ROWS",
                                 "GM_STANDIN_LOG", "GM_STANDIN_PROBE", "GM_STANDIN_CACHE_FILE"})
            unsetenv(name);
        install(home_, "li6263");
        env_ = {{"VANTOHOME", home_},
                {"GM_CACHE_DIR", cache_},  // without its "/": the provider adds it
                {"AGENT_TRACE", "error,pw_client::*=all"},
                {"GM_STANDIN_LOG", temp_.path("log")}};
    }

    // The platforms go to the shell unquoted, while the home is in single quotes and so must not
    // contain one. ASSERT_EQ needs a function returning void, and its failure leaves install() but
    // not the caller.
    static void install(const std::string &home, const std::string &platforms) {
        ASSERT_EQ(0, shell("'" GM_MAKE_INSTALL "' '" + home + "' " + platforms));
    }

    // One complete session: the simulator starts provider_ with env_ and plays the script, and the
    // traces and logs are read once it has returned. The trace gets a new file name per run from
    // runs_, so texts of an earlier run in the same test cannot satisfy traced().
    ProviderRun run(const std::string &script) {
        std::string trace = temp_.path("trace" + std::to_string(++runs_));
        std::vector<std::string> options = {"--json", "--timeout", "60", "--env",
                                            "AGENT_TRACE_FILE=" + trace};
        for (const auto &kv : env_) {
            options.push_back("--env");
            options.push_back(kv.first + "=" + kv.second);
        }
        // Unlike the trace, the command log keeps one path for the whole test. Without this
        // removal a run that starts no command would show the previous run's lines. On the first
        // run there may be nothing to remove, so the result is not looked at.
        unlink(temp_.path("log").c_str());
        simtest::SimResult sim = simtest::runSim(options, script, provider_);
        ProviderRun r;
        r.simStatus = sim.status;
        r.events = simevents::parse(sim.out);
        r.trace = simtest::readFile(trace);
        r.log = lines(simtest::readFile(temp_.path("log")));
        return r;
    }

    // The names left in the cache directory, in no particular order, without those that start with
    // a dot. A symbolic link counts by its own name, wherever it points. A directory that cannot
    // be opened gives an empty list too.
    std::vector<std::string> cacheFiles() const {
        std::vector<std::string> names;
        if (DIR *d = opendir(cache_.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    // Built from home_ at the time of the call, so a test that moves home_ to another installation
    // gets that installation's path.
    std::string wrapper(const std::string &platform = "li6263") const {
        return home_ + "/" + platform + "/rc/bin/unix_wrap";
    }

    // The order of these members matters: home_ is formed from temp_ and cache_ from home_, and
    // members are initialised in the order they are declared. Later changes to home_ leave cache_
    // as it was.
    testsupport::TempDir temp_;
    std::string home_ = temp_.path("inst");
    std::string cache_ = home_ + "/cache";
    // Passed to the simulator as one --env option per entry. Being a map it holds one value per
    // name, so a case that sets a name replaces the value from SetUp.
    std::map<std::string, std::string> env_;
    // The provider's command line. Some tests put a shell in front that changes a process setting
    // and then replaces itself with the provider by exec.
    std::vector<std::string> provider_ = {GM_NEB_CLIENT_PATH};
    int runs_ = 0;
};

TEST_F(ProviderE2E, ServesEveryGroupWithRowsFromItsCommand) {
    // The line feed is cut off so that REPUUID joins the same start line. The script gives no ids,
    // and the answers are then found under 1, 2 and 3 in the order of the data lines.
    ProviderRun r = run(kEpochStart.substr(0, kEpochStart.size() - 1) + " REPUUID=rep_london\n"
                "data Epoch\n"
                "start Epoch_All\n"
                "data Epoch_All\n"
                "start Packet_References CONCAT=rep_london_01:rep_boston_02\n"
                "data Packet_References\n"
                "shutdown\n"
                "expect-exit 0\n");
    EXPECT_EQ(0, r.simStatus) << r.output();
    const Event *reg = r.find("registered");
    ASSERT_NE(nullptr, reg);
    // Vectors are compared element by element, so the order in which the groups were registered is
    // checked as well as their names.
    EXPECT_EQ((std::vector<std::string>{"Epoch_All", "Epoch", "Packet_References"}), reg->groups);

    const Event *epoch = r.find("data", "1");
    ASSERT_NE(nullptr, epoch) << r.output();
    EXPECT_EQ("Epoch", epoch->group);
    ASSERT_EQ(1u, epoch->rows.size()) << "a REPUUID names one replica";
    EXPECT_EQ((Row{"rep_london_01", "scm-london.example.net", "41207", "up", "mast", "0", kFam,
                   "rep_london", "2026-12-22T01:01:00Z"}),
              epoch->rows[0]);

    const Event *all = r.find("data", "2");
    ASSERT_NE(nullptr, all);
    ASSERT_EQ(3u, all->rows.size());
    // Twelve columns, so index 11 is the last one. It is the same column that holds "2" in the
    // status row expected when an Epoch_All command exits with 1.
    EXPECT_EQ(12u, all->rows[2].size());
    EXPECT_EQ("N", all->rows[2][11]);

    const Event *packets = r.find("data", "3");
    ASSERT_NE(nullptr, packets);
    ASSERT_EQ(3u, packets->rows.size());
    ASSERT_EQ(13u, packets->rows[0].size());
    EXPECT_EQ("rep_london_01:rep_boston_02", packets->rows[0][0]);
    EXPECT_EQ("1", packets->rows[0][12]);

    // Each argument as it stands, one command per request.
    EXPECT_EQ((std::vector<std::string>{
                  wrapper() + " [get_one_epoch] [1] [" + kFam + "] [rep_london]",
                  wrapper() + " [get_epoch] [2]",
                  wrapper() + " [list_one_pkt] [3] [concat=rep_london_01:rep_boston_02]"}),
              r.log);
    // By the time the run is over, the cache files of the three commands must have been removed.
    EXPECT_TRUE(cacheFiles().empty());
    EXPECT_TRUE(r.traced("pw_client::main Executing command " + wrapper() + " get_one_epoch 1 " +
                         kFam + " rep_london"));
    EXPECT_TRUE(r.traced("Command returned with status 0"));
    EXPECT_TRUE(r.traced("pw_client::main Received CP_SHUTDOWN"));
    EXPECT_TRUE(r.traced("pw_client::main Out of the loop!"));
    EXPECT_EQ(0, r.exitStatus());
}

// One script and what must come of it. The expected code also picks the kind of event looked for:
// 0 means a data event, anything else an error event.
struct FilterCase {
    const char *name;
    std::string script;  // ends with one data request, id 1
    std::string logged;  // the command's arguments after its id; empty: no command ran
    long rc;             // the error code expected, 0 for data
    const char *trace;   // a text the trace must hold, or null
};

// Each case is a run of its own, so it starts with the provider's initial values, and what carries
// over from one message to the next is just what its script contains.
TEST_F(ProviderE2E, FilterValuesFollowTheRequestStartedMessages) {
    const std::string f2 = "ffffffffffffffffffffffffffffffff";
    // Both long values exceed their limits so that the cut shows: 60 characters must arrive as 50,
    // and the CONCAT of 1100 as 1023, not counting the "concat=" in front of it.
    const std::string long60(60, 'L');
    const std::string concat1100(1100, 'c');
    const FilterCase cases[] = {
        {"before any message FAMUUID is 0", "data Epoch\n", "", 6, "Invalid input data received"},
        {"REPUUID defaults to unknown", kEpochStart + "data Epoch\n", "[" + kFam + "] [unknown]", 0,
         nullptr},
        {"names are exact", "start Epoch famuuid=" + kFam + " FAMUUID_X=" + kFam + "\ndata Epoch\n", "",
         6, "Received NO data for Epoch!"},
        {"the last value wins",
         "start Epoch FAMUUID=" + kFam + " REPUUID=a FAMUUID=" + f2 + " REPUUID=b\ndata Epoch\n",
         "[" + f2 + "] [b]", 0, nullptr},
        {"values are cut to 50 characters",
         "start Epoch FAMUUID=" + long60 + " REPUUID=" + long60 + "\ndata Epoch\n",
         "[" + long60.substr(0, 50) + "] [" + long60.substr(0, 50) + "]", 0, nullptr},
        {"a FAMUUID under 32 characters", "start Epoch FAMUUID=abcd\ndata Epoch\n", "", 6,
         "Invalid input data received"},
        {"Epoch_All resets all values", kEpochStart + "start Epoch_All FAMUUID=" + kFam + "\ndata Epoch\n",
         "", 6, nullptr},
        {"Packet_References resets FAMUUID",
         kEpochStart + "start Packet_References CONCAT=x FAMUUID=" + kFam + "\ndata Epoch\n", "", 6,
         nullptr},
        {"a request-stopped message keeps the values", kEpochStart + "stop Epoch\ndata Epoch\n",
         "[" + kFam + "] [unknown]", 0, nullptr},
        {"CONCAT defaults to unknown", "start Packet_References\ndata Packet_References\n",
         "[concat=unknown]", 0, "Received NO data for Packet_References!"},
        {"an empty CONCAT is invalid", "start Packet_References \"CONCAT=\"\ndata Packet_References\n",
         "", 6, "Invalid input data received"},
        {"CONCAT is cut to 1023 characters",
         "start Packet_References CONCAT=" + concat1100 + "\ndata Packet_References\n",
         "[concat=" + concat1100.substr(0, 1023) + "]", 0, nullptr},
        {"Epoch resets CONCAT",
         "start Packet_References CONCAT=a CONCAT=b\n" + kEpochStart + "data Packet_References\n",
         "[concat=unknown]", 0, nullptr},
        {"the last CONCAT wins", "start Packet_References CONCAT=a CONCAT=b\ndata Packet_References\n",
         "[concat=b]", 0, "Received datum name=CONCAT with value=a"},
    };
    for (const FilterCase &c : cases) {
        ProviderRun r = run(c.script + "shutdown\n");
        const Event *answer = r.find(c.rc ? "error" : "data", "1");
        // A missing answer ends the whole test, since the checks below read through the pointer.
        // The EXPECT checks let the remaining cases run.
        ASSERT_NE(nullptr, answer) << c.name << "\n" << r.output();
        EXPECT_EQ(c.rc, answer->rc) << c.name;
        if (c.logged.empty()) {
            EXPECT_TRUE(r.log.empty()) << c.name;
        } else {
            ASSERT_EQ(1u, r.log.size()) << c.name;
            // Compares what follows the request id. From "... [get_one_epoch] [1] [F] [unknown]"
            // the search finds "[1] ", and skipping its 4 characters leaves "[F] [unknown]". This
            // relies on the id being 1, hence one data request per script.
            EXPECT_EQ(c.logged, r.log[0].substr(r.log[0].find("[1] ") + 4)) << c.name;
        }
        // The check for null is needed: traced() takes a std::string, which must not be built from
        // a null pointer.
        if (c.trace) {
            EXPECT_TRUE(r.traced(c.trace)) << c.name << "\n" << r.trace;
        }
    }
}

// One way for a command to end and what the agent and the trace must show for it. The last field
// is compared both ways, so a cache read when it should have been left alone fails just like one
// not read.
struct OutcomeCase {
    const char *name;
    std::map<std::string, std::string> env;  // stand-in controls
    std::string script;                      // ends with one data request, id 1
    long rc;                                 // 0: a data response
    size_t rows;
    Row firstRow;        // checked when not empty
    const char *trace;   // a text the trace must hold, or null
    bool readsCache;     // whether the reader opened the file
};

TEST_F(ProviderE2E, EveryOutcomeOfTheCommandGivesItsAnswerAndRemovesTheCache) {
    // A status answer is an ordinary row with empty columns except the last: "2" at index 11 of 12
    // for Epoch_All, and at index 12 of 13 for Packet_References.
    const Row statusRow = {"", "", "", "", "", "", "", "", "", "", "", "2"};
    const Row missingRow = {"", "", "", "", "", "", "", "", "", "", "", "", "2"};
    const std::string epoch = kEpochStart + "data Epoch\n";
    const std::string all = "data Epoch_All\n";
    const std::string packets = "data Packet_References\n";
    const OutcomeCase cases[] = {
        {"Epoch exit 1: code 3, unread", {{"GM_STANDIN_EXIT", "1"}}, epoch, 3, 0, {},
         "Command returned with status 1", false},
        {"Epoch without a cache: code 1", {{"GM_STANDIN_CACHE", "none"}}, epoch, 1, 0, {},
         "not found", false},
        {"Epoch killed: code 3", {{"GM_STANDIN_SIGNAL", "KILL"}}, epoch, 3, 0, {},
         "Command ended by signal 9", false},
        {"Epoch empty cache: no rows", {{"GM_STANDIN_CACHE", "empty"}}, epoch, 0, 0, {},
         "Cache file was read successfully", true},
        {"Epoch_All exit 1: the status row, cache unread", {{"GM_STANDIN_EXIT", "1"}}, all, 0, 1,
         statusRow, nullptr, false},
        {"Epoch_All exit 2: its rows", {{"GM_STANDIN_EXIT", "2"}}, all, 0, 3, {},
         "Command returned with status 2", true},
        {"Epoch_All killed: code 1, unread", {{"GM_STANDIN_SIGNAL", "TERM"}}, all, 1, 0, {},
         "Command ended by signal 15", false},
        {"Epoch_All without a cache: code 1", {{"GM_STANDIN_CACHE", "none"}}, all, 1, 0, {},
         "not found", false},
        {"Packet_References exit 5: code 4", {{"GM_STANDIN_EXIT", "5"}}, packets, 4, 0, {}, nullptr,
         false},
        {"Packet_References killed: code 4", {{"GM_STANDIN_SIGNAL", "KILL"}}, packets, 4, 0, {},
         nullptr, false},
        {"Packet_References cache removed: the missing-cache row", {{"GM_STANDIN_CACHE", "remove"}},
         packets, 0, 1, missingRow, "not found", false},
        {"Packet_References cache left as written: no rows", {{"GM_STANDIN_CACHE", "none"}}, packets,
         0, 0, {}, "Parsing line unknown", true},
        {"a request id with /: code 6, no file", {}, "data Packet_References id=a/b\n", 6, 0, {},
         "Invalid input data received", false},
        {"a request id too long for the name: code 5", {},
         "data Epoch_All id=" + std::string(1100, 'i') + "\n", 5, 0, {},
         "Invalid input data received", false},
    };
    for (const OutcomeCase &c : cases) {
        // The case's controls are laid over the common variables for one run and taken back right
        // after it. Otherwise a GM_STANDIN_EXIT from one case would still act in the next.
        std::map<std::string, std::string> saved = env_;
        for (const auto &kv : c.env) env_[kv.first] = kv.second;
        ProviderRun r = run(c.script + "shutdown\n");
        env_ = saved;

        // The id is 1 unless the script names one. In "data Packet_References id=a/b\n" the text "
        // id=" is at 22, so the value starts at 26, and with the line feed at 29 its length is 29
        // - 22 - 4 = 3: "a/b".
        std::string id = c.script.find(" id=") == std::string::npos
                             ? "1"
                             : c.script.substr(c.script.find(" id=") + 4,
                                               c.script.find('\n', c.script.find(" id=")) -
                                                   c.script.find(" id=") - 4);
        const Event *answer = r.find(c.rc ? "error" : "data", id);
        ASSERT_NE(nullptr, answer) << c.name << "\n" << r.output();
        EXPECT_EQ(c.rc, answer->rc) << c.name;
        EXPECT_EQ(c.rows, answer->rows.size()) << c.name;
        // A wrong row count above does not end the test, so the first row is touched only when
        // there is one.
        if (!c.firstRow.empty() && !answer->rows.empty()) {
            EXPECT_EQ(c.firstRow, answer->rows[0]) << c.name;
        }
        if (c.trace) {
            EXPECT_TRUE(r.traced(c.trace)) << c.name << "\n" << r.trace;
        }
        EXPECT_EQ(c.readsCache, r.traced("Parsing cache")) << c.name;
        // Checked after each case, as the cases share one cache directory and a file left by one
        // would be blamed on a later one.
        EXPECT_TRUE(cacheFiles().empty()) << c.name << ": the cache file stays behind";
        EXPECT_FALSE(r.traced("Could not remove cache")) << c.name;
        EXPECT_EQ(0, r.exitStatus()) << c.name;
    }
}

TEST_F(ProviderE2E, EachTraceLineIsWrittenAtItsOwnLevel) {
    // The same texts of one cache name differ in level by group: a missing
    // Epoch_All cache is an error, a missing Packet_References one a detail.
    const std::vector<std::string> errors = {
        "script_home is: " + wrapper() + " ", "cache_home is " + cache_ + "/",
        "script_home is " + wrapper() + " ", "Received NO data for Epoch!",
        "Received NO data for Packet_References!", "Cache " + cache_ + "/epoch2.log not found"};
    // The numbers in the cache names are request ids. The script asks for Epoch, Epoch_All and
    // Packet_References in that order, which gives epoch2.log and pktref3.log.
    const std::vector<std::string> details = {
        "Received datum name=REPUUID with value=r", "Received CP_COLLECTDATA",
        "Invalid input data received", "Executing command", "Command returned with status 0",
        "Cache " + cache_ + "/pktref3.log not found", "Freeing request", "Received CP_SHUTDOWN",
        "Out of the loop!"};
    // Exactly one of the two levels is on in each run, and both lists are checked in both. A text
    // written at the wrong level is therefore missing from one run and present in the other.
    const struct {
        const char *levels;
        bool errorsOn, detailsOn;
    } cases[] = {{"none,pw_client::*=error", true, false}, {"none,pw_client::*=detail", false, true}};
    // Makes the cache missing for the two requests that get as far as a command. The Epoch request
    // has no FAMUUID and is refused before that, which supplies the invalid input lines.
    env_["GM_STANDIN_CACHE"] = "remove";
    for (const auto &c : cases) {
        env_["AGENT_TRACE"] = c.levels;
        ProviderRun r = run("start Epoch REPUUID=r\ndata Epoch\nstart Packet_References\n"
                            "data Epoch_All\ndata Packet_References\nshutdown\n");
        // Makes sure the session got as far as the second request before the absence of a text is
        // taken to mean anything.
        ASSERT_NE(nullptr, r.find("error", "2")) << c.levels << "\n" << r.output();
        for (const std::string &text : errors) EXPECT_EQ(c.errorsOn, r.traced(text)) << c.levels << ": " << text;
        for (const std::string &text : details) EXPECT_EQ(c.detailsOn, r.traced(text)) << c.levels << ": " << text;
    }
}

TEST_F(ProviderE2E, AWrapperThatCannotStartFailsEachGroup) {
    ASSERT_EQ(0, chmod(wrapper().c_str(), 0644));  // readable, not executable
    ProviderRun r = run(kEpochStart + "data Epoch\ndata Epoch_All\ndata Packet_References\nshutdown\n");
    // The codes for requests 1 to 3, by group. Status 127 is a failure for Epoch_All too, unlike
    // 1, which gives the status row, and 2, which gives the rows.
    const long expected[] = {3, 1, 4};
    for (int i = 0; i < 3; ++i) {
        const Event *e = r.find("error", std::to_string(i + 1));
        ASSERT_NE(nullptr, e) << i << "\n" << r.output();
        EXPECT_EQ(expected[i], e->rc);
    }
    EXPECT_TRUE(r.traced("Command returned with status 127"));
    EXPECT_TRUE(cacheFiles().empty());
}

// The planted names are those the provider forms for request 1 of each group. As the command
// leaves no cache here, a file found afterwards could only be the planted one, and its line has a
// separator, so reading it would give a data answer. Error 1 shows it was gone before the read.
TEST_F(ProviderE2E, AStaleCacheOfTheSameNameIsNeverRead) {
    const struct {
        const char *file;
        std::string script;
    } cases[] = {{"epochdp1.log", kEpochStart + "data Epoch\n"}, {"epoch1.log", "data Epoch_All\n"}};
    env_["GM_STANDIN_CACHE"] = "none";
    for (const auto &c : cases) {
        simtest::writeFile(cache_ + "/" + c.file, "yesterday;row\n");
        ProviderRun r = run(c.script + "shutdown\n");
        const Event *e = r.find("error", "1");
        ASSERT_NE(nullptr, e) << c.file << "\n" << r.output();
        EXPECT_EQ(1, e->rc) << c.file;
        EXPECT_TRUE(cacheFiles().empty()) << c.file;
    }
}

TEST_F(ProviderE2E, APacketCacheThatCannotBeWrittenIsCodeFour) {
    // A link in the file's place is not followed: its target stays as it was.
    std::string target = temp_.path("elsewhere");
    simtest::writeFile(target, "keep");
    // Takes the name the provider will use for request 1. The provider itself writes this group's
    // cache before it starts the command, so the failure must come before a command is logged.
    ASSERT_EQ(0, symlink(target.c_str(), (cache_ + "/pktref1.log").c_str()));
    ProviderRun r = run("data Packet_References\nshutdown\n");
    const Event *e = r.find("error", "1");
    ASSERT_NE(nullptr, e) << r.output();
    EXPECT_EQ(4, e->rc);
    EXPECT_TRUE(r.traced("Could not write cache " + cache_ + "/pktref1.log"));
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ("keep", simtest::readFile(target));
    // The link itself must be gone, since a link left behind would still be listed.
    EXPECT_TRUE(cacheFiles().empty());
}

struct GrammarCase {
    const char *name;
    std::string data;  // the data request line
    std::string cache; // what the command leaves
    std::vector<Row> rows;
};

TEST_F(ProviderE2E, CacheLinesBecomeRowsAsTheGrammarSays) {
    // Exactly one full piece. The long line below is these 4095 zeros, which have no separator and
    // give no row, followed by "0;tail", which is read as a line of its own and gives the row with
    // "0" and "tail".
    const std::string zeros(4095, '0');
    // The first case cuts 300 characters to 256, 13 to 12, "state7" to "state" and the last column
    // to one character. In the second, a line with too few fields keeps its last field for the
    // last column: "x;y" gives x, seven empty columns and y. The third ends without a line feed,
    // and its last line still counts.
    const GrammarCase cases[] = {
        {"cut to the column widths, extra fields in the last column", "data Epoch_All\n",
         std::string(300, 'r') + ";h;1234567890123;e;state7;r;l;f;u;n;p;XY;13\n",
         {{std::string(256, 'r'), "h", "123456789012", "e", "state", "r", "l", "f", "u", "n", "p", "X"}}},
        {"CR LF and lines without a separator", kEpochStart + "data Epoch\n",
         "a;b;c;d;e;f;g;h;i\r\nplain text\n\nx;y\r\n",
         {{"a", "b", "c", "d", "e", "f", "g", "h", "i"}, {"x", "", "", "", "", "", "", "", "y"}}},
        {"a line over 4095 bytes is read in pieces", kEpochStart + "data Epoch\n",
         zeros + "0;tail\nlast;one",
         {{"0", "", "", "", "", "", "", "", "tail"}, {"last", "", "", "", "", "", "", "", "one"}}},
    };
    // The command's cache becomes a copy of a file the test writes. The path stays the same for
    // all cases and the content is replaced before each run.
    env_["GM_STANDIN_CACHE"] = "file";
    env_["GM_STANDIN_CACHE_FILE"] = temp_.path("cache_content");
    for (const GrammarCase &c : cases) {
        simtest::writeFile(temp_.path("cache_content"), c.cache);
        ProviderRun r = run(c.data + "shutdown\n");
        const Event *e = r.find("data", "1");
        ASSERT_NE(nullptr, e) << c.name << "\n" << r.output();
        EXPECT_EQ(c.rows, e->rows) << c.name;
    }
}

TEST_F(ProviderE2E, TheStandInsMalformedAndLongCachesGiveTheirGoodRows) {
    const struct {
        const char *kind;
        size_t rows;
        size_t column;
        std::string value;  // of that column in the second row
    } cases[] = {{"malformed", 4, 0, "first"},
                 {"long", 3, 0, std::string(256, '0')},
                 {"huge", 5000, 0, "rep_boston_02"}};
    // The row count steers the huge cache only; under the address sanitizer
    // each row added scans the whole response, so it is kept to some MB.
    env_["GM_STANDIN_ROWS"] = "5000";
    for (const auto &c : cases) {
        env_["GM_STANDIN_CACHE"] = c.kind;
        ProviderRun r = run("data Epoch_All\nshutdown\n");
        const Event *e = r.find("data", "1");
        ASSERT_NE(nullptr, e) << c.kind << "\n" << r.output();
        // Ends the test on a wrong count, because the next line reads the second row without
        // asking whether it exists.
        ASSERT_EQ(c.rows, e->rows.size()) << c.kind;
        EXPECT_EQ(c.value, e->rows[1][c.column]) << c.kind;
    }
}

TEST_F(ProviderE2E, TheWrapperIsChosenByPlatformAndAMissingOneStopsTheProvider) {
    const struct {
        const char *platforms;  // installed, or "" for none
        const char *chosen;     // or null: not ready
    } cases[] = {{"both", "li6263"}, {"lx8266", "lx8266"}, {"", nullptr}};
    for (const auto &c : cases) {
        // A new home per case, so that an installation from an earlier case cannot be found.
        // wrapper() follows the change, while GM_CACHE_DIR still names the cache directory of the
        // first installation.
        home_ = temp_.path(std::string("home_") + c.platforms);
        // The case without a platform needs an existing but empty home; it must fail for want of
        // the script, not of the folder.
        ASSERT_EQ(0, mkdir(home_.c_str(), 0755));
        if (*c.platforms) install(home_, c.platforms);
        env_["VANTOHOME"] = home_;
        // The provider that is not ready shuts itself down, so its script is left empty.
        ProviderRun r = run(c.chosen ? "data Epoch_All\nshutdown\n" : "");
        EXPECT_EQ(0, r.exitStatus()) << c.platforms;
        if (c.chosen) {
            ASSERT_EQ(1u, r.log.size()) << c.platforms << "\n" << r.output();
            EXPECT_EQ(wrapper(c.chosen) + " [get_epoch] [1]", r.log[0]);
        } else {
            EXPECT_TRUE(r.traced("Cannot find unix_wrap script")) << r.trace;
            EXPECT_TRUE(r.traced("Shutting down Custom Data Provider"));
            EXPECT_TRUE(r.traced("Out of the loop!"));
            EXPECT_EQ(0, r.simStatus) << r.output();
        }
    }
}

TEST_F(ProviderE2E, WithoutVantohomeNothingIsServed) {
    // Enough to leave the provider without the variable, since SetUp has also removed it from the
    // test's own environment.
    env_.erase("VANTOHOME");
    ProviderRun r = run("");
    EXPECT_EQ(0, r.simStatus) << r.output();
    EXPECT_EQ(0, r.exitStatus());
    EXPECT_TRUE(r.traced("VANTOHOME must be defined."));
    EXPECT_TRUE(r.traced("Cannot find unix_wrap script"));
    // The C library prints a null string as "(null)", so this text in the trace would mean that
    // the unset variable had been formatted.
    EXPECT_FALSE(r.traced("(null)"));
}

TEST_F(ProviderE2E, EndsWithStatusZeroOnATaskRequestOrALostConnection) {
    // The second case sends no shutdown: a connection closed by the agent is traced with the same
    // text as a shutdown that was asked for.
    const struct {
        const char *script;
        const char *trace;
        int simStatus;  // a task request goes unanswered: a violation for the simulator
    } cases[] = {{"task root ls\n", "Received unrecognized request type 2", 1},
                 {"start Epoch_All\nclose\n", "Received CP_SHUTDOWN", 0}};
    for (const auto &c : cases) {
        ProviderRun r = run(c.script);
        EXPECT_EQ(c.simStatus, r.simStatus) << c.script << r.output();
        EXPECT_EQ(0, r.exitStatus()) << c.script;
        EXPECT_TRUE(r.traced(c.trace)) << c.script << r.trace;
        EXPECT_TRUE(r.traced("Freeing request"));
        EXPECT_TRUE(r.traced("Out of the loop!"));
    }
}

TEST_F(ProviderE2E, StartedWithSigchldIgnoredItStillGetsTheCommandsStatus) {
    // Ignored signals stay ignored across exec; without its own reset the
    // provider could never learn an exit status.
    provider_ = {"/bin/bash", "-c", "trap '' CHLD && exec \"$0\"", GM_NEB_CLIENT_PATH};
    // Limits the exit status to the Epoch_All command. The Epoch command still ends with 0, so the
    // run shows that both a success and a failure status arrive; with SIGCHLD ignored, the system
    // discards a child's status and waiting for it fails.
    env_["GM_STANDIN_ONLY"] = "get_epoch";
    env_["GM_STANDIN_EXIT"] = "1";
    ProviderRun r = run(kEpochStart + "data Epoch\ndata Epoch_All\nshutdown\n");
    const Event *epoch = r.find("data", "1");
    ASSERT_NE(nullptr, epoch) << r.output() << r.trace;
    EXPECT_EQ(3u, epoch->rows.size());
    const Event *all = r.find("data", "2");
    ASSERT_NE(nullptr, all) << r.output();
    ASSERT_EQ(1u, all->rows.size());
    EXPECT_EQ("2", all->rows[0][11]) << "exit code 1 gives the status row";
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer cannot run under a memory limit
TEST_F(ProviderE2E, FailedRegistrationsAreTracedAndTheLoopStillRuns) {
    // Response buffers that cannot be had make every registration fail.
    env_["CDP_CPCI_INITIAL_SIZE"] = "1000000000";
    // The shell sets the limit on itself and exec hands it on, so the test and the simulator are
    // not limited. The unit is KiB, which makes about 410 MB of address space.
    provider_ = {"/bin/sh", "-c", "ulimit -v 400000 && exec \"$0\"", GM_NEB_CLIENT_PATH};
    // No group is registered in this run, yet the provider must still take the messages and end
    // normally at the shutdown.
    ProviderRun r = run("start Epoch_All\nshutdown\nexpect-exit 0\n");
    EXPECT_EQ(0, r.simStatus) << r.output();
    for (const char *handle : {"myh1", "myh2", "myh3"})
        EXPECT_TRUE(r.traced(std::string("Failed to register attr group ") + handle)) << r.trace;
    EXPECT_TRUE(r.traced("Received CP_SHUTDOWN"));
    EXPECT_EQ(0, r.exitStatus());
}
#endif

TEST_F(ProviderE2E, WithoutAPortTheStatusIs255) {
    // The variable is removed for this one command, which is started without the simulator. A
    // death by signal would not pass, as the shell reports that as 128 plus the signal's number.
    EXPECT_EQ(255, shell("env -u CP_PORT '" GM_NEB_CLIENT_PATH "' 2>/dev/null"));
}

TEST_F(ProviderE2E, HundredsOfRequestsHoldNoMoreDescriptorsOrMemory) {
    env_["GM_STANDIN_PROBE"] = "1";
    env_["GM_STANDIN_ROWS"] = "2";
    env_["AGENT_TRACE"] = "error";
    // The order of the two start messages matters: Packet_References resets FAMUUID, so with Epoch
    // first the Epoch requests would be refused and their commands missing from the log. Epoch in
    // turn resets CONCAT, but to "unknown", which is accepted.
    std::string script = "start Packet_References CONCAT=x\n" + kEpochStart;
    const int rounds = 100;
    for (int i = 0; i < rounds; ++i) script += "data Epoch\ndata Epoch_All\ndata Packet_References\n";
    ProviderRun r = run(script + "shutdown\nexpect-exit 0\n");
    EXPECT_EQ(0, r.simStatus) << r.output();
    ASSERT_EQ(static_cast<size_t>(3 * rounds), r.log.size());

    // Reads the number after "key=" in a log line, or gives -1 when the key is not there.
    auto probe = [](const std::string &line, const std::string &key) {
        size_t at = line.find(key + "=");
        return at == std::string::npos ? -1L : strtol(line.c_str() + at + key.size() + 1, nullptr, 10);
    };
    long fds = probe(r.log[0], "provider_fds");
    long rssAfterWarmUp = probe(r.log[30], "provider_rss_kb");
    for (const std::string &line : r.log) {
        EXPECT_EQ(fds, probe(line, "provider_fds")) << line;
        // The command must not inherit the provider's sockets, or it could hold the agent's
        // connection open.
        EXPECT_EQ(0, probe(line, "inherited_sockets")) << line;
    }
    // Without this, a log that lacks the key would pass, because -1 equals -1 on each line above.
    EXPECT_GT(fds, 0);
#if defined(__SANITIZE_ADDRESS__)
    // Freed blocks wait in the sanitizer's quarantine, so the resident size
    // grows anyway; its leak check at the provider's exit (which must be 0,
    // see expect-exit) stands in for this measure.
    (void)rssAfterWarmUp;
#else
    EXPECT_LT(probe(r.log.back(), "provider_rss_kb") - rssAfterWarmUp, 256) << r.log.back();
#endif
    EXPECT_TRUE(cacheFiles().empty());
}

TEST(ProviderProgram, ExportsItsBuildIdentification) {
    FILE *nm = popen("nm -D --defined-only '" GM_NEB_CLIENT_PATH "'", "r");
    ASSERT_NE(nullptr, nm);
    std::string symbols;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, nm)) symbols += buffer;
    EXPECT_EQ(0, pclose(nm));
    // In nm's output T marks a global symbol in the code section. The blanks and the line feed
    // make the whole name match, not just a part of a longer one.
    EXPECT_NE(std::string::npos, symbols.find(" T zun_build_info\n")) << symbols;
    std::string binary = simtest::readFile(GM_NEB_CLIENT_PATH);
    for (const char *key : {"compiler=", "options=", "date=", "platform="})
        EXPECT_NE(std::string::npos, binary.find(key)) << key;
    // No stray blank in front of the options; the date says it is UTC.
    size_t options = binary.find("options=");
    ASSERT_NE(std::string::npos, options);
    // "options=" has 8 characters, so this is the first character of its value. The check before
    // it matters, as an index formed from npos would be meaningless.
    EXPECT_NE(' ', binary[options + 8]) << binary.substr(options, 40);
    size_t date = binary.find("date=");
    ASSERT_NE(std::string::npos, date);
    // The value runs from behind the 5 characters of "date=" to the terminating null byte. The
    // first "date=" in the binary is taken, so another string with that text placed earlier would
    // be read instead.
    std::string value = binary.substr(date + 5, binary.find('\0', date) - date - 5);
    EXPECT_TRUE(std::regex_match(value, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"))) << value;
}

}  // namespace

// The battery a provider author runs first: this provider passes every
// check but the task one, which needs a task it answers (it ends at one).
TEST_F(ProviderE2E, PassesTheConformanceCheck) {
    // Calls the simulator directly instead of through run(): the battery brings its own sessions,
    // so the script is empty, and its verdict is read from the simulator's output, not from
    // events.
    std::vector<std::string> options = {"--conformance"};
    for (const auto &kv : env_) {
        options.push_back("--env");
        options.push_back(kv.first + "=" + kv.second);
    }
    simtest::SimResult sim = simtest::runSim(options, "", provider_);
    EXPECT_EQ(sim.status, 0) << sim.out << sim.err;
    EXPECT_EQ(sim.out.find("FAILED"), std::string::npos) << sim.out;
    // The count is part of the expected text, so a check added to the battery or removed from it
    // means changing this line as well.
    EXPECT_NE(sim.out.find("conformance: 11 of 11 checks passed"), std::string::npos) << sim.out;
}
