// The collection step's bounds: a cache file name or command line that does
// not fit its 1024 bytes is never formed, never cut.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "provider/bounded_format.h"
#include "provider/collect_step.h"
#include "tests/provider/row_sink_stub.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_capture.h"

namespace {

class CollectStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        gm_filters_reset(&filters_);
        rowsink::sink() = rowsink::Sink();
    }
    int collect(const char *handle, const std::string &id, const std::string &wrapper) {
        TRACE_FUNCTION("pw_client::main");
        GmCollectRequest request = {handle, id.c_str(), &filters_, cache_home_.c_str(),
                                    wrapper.c_str()};
        return gm_collect(request, TRACE_HANDLE());
    }

    testsupport::TempDir temp_;
    std::string cache_home_ = temp_.path("");  // with its trailing "/"
    GmFilterValues filters_;
};

TEST_F(CollectStepTest, NamesAndCommandsAreFormedOnlyWhenTheyFit) {
    // Epoch_All: the cache file is <cache_home>epoch<id>.log and the command
    // "<wrapper> get_epoch <id>".  A wrapper that does not exist fails to
    // start, and then the missing cache gives code 1: proof that the step
    // went past forming both.
    const size_t nameFixed = cache_home_.size() + strlen("epoch") + strlen(".log");
    const std::string shortWrapper = "/nonexistent";
    const size_t commandFixed = strlen(" get_epoch ") + 1;  // with the id "1"
    const struct {
        const char *name;
        std::string id;
        std::string wrapper;
        GmResultCode code;
    } cases[] = {
        {"a name of 1023 characters", std::string(1023 - nameFixed, 'i'), shortWrapper, GM_RC_CACHE_MISSING},
        {"a name of 1024 characters", std::string(1024 - nameFixed, 'i'), shortWrapper, GM_RC_NOT_FORMED},
        {"a command of 1023 characters", "1", "/" + std::string(1023 - commandFixed - 1, 'w'),
         GM_RC_CACHE_MISSING},
        {"a command of 1024 characters", "1", "/" + std::string(1024 - commandFixed - 1, 'w'),
         GM_RC_NOT_FORMED},
    };
    const std::string cacheOfId1 = cache_home_ + "epoch1.log";
    for (const auto &c : cases) {
        // Whether the command ran or not, a formed name's file is removed.
        if (c.id == "1") simtest::writeFile(cacheOfId1, "stale;row\n");
        testsupport::TraceCapture trace;
        EXPECT_EQ(c.code, collect("myh2", c.id, c.wrapper)) << c.name;
        EXPECT_NE(0, access(cacheOfId1.c_str(), F_OK)) << c.name;
        EXPECT_EQ(c.code == GM_RC_NOT_FORMED, trace.contains("Invalid input data received")) << c.name;
        EXPECT_EQ(c.code != GM_RC_NOT_FORMED, trace.contains("Executing command")) << c.name;
        EXPECT_TRUE(rowsink::sink().rows.empty()) << c.name;
    }
}

TEST_F(CollectStepTest, TheEpochCommandLineHoldsBothFilterValues) {
    gm_copy_cut(filters_.famuuid, sizeof filters_.famuuid, std::string(50, 'f').c_str());
    gm_copy_cut(filters_.repuuid, sizeof filters_.repuuid, std::string(50, 'r').c_str());
    // "<wrapper> get_one_epoch 1 <50 f> <50 r>": the wrapper and 118 more.
    const size_t fixed = 118;
    testsupport::TraceCapture trace;
    // The wrapper fails to start.
    EXPECT_EQ(GM_RC_EPOCH_FAILED, collect("myh1", "1", "/" + std::string(1023 - fixed - 1, 'w')));
    EXPECT_EQ(GM_RC_NOT_FORMED, collect("myh1", "1", "/" + std::string(1024 - fixed - 1, 'w')));
}

TEST_F(CollectStepTest, InvalidInputFormsNoNameAndTouchesNoFile) {
    // A requestID with "/" would reach into pktrefa/; the initial FAMUUID
    // fails the Epoch check; an empty CONCAT fails the Packet_References one.
    ASSERT_EQ(0, mkdir((cache_home_ + "pktrefa").c_str(), 0755));
    const struct {
        const char *handle;
        std::string id;
        const char *concat;
        std::string file;  // what a formed name would have named
    } cases[] = {
        {"myh3", "a/b", "unknown", "pktrefa/b.log"},
        {"myh1", "1", "unknown", "epochdp1.log"},
        {"myh3", "1", "", "pktref1.log"},
    };
    for (const auto &c : cases) {
        gm_copy_cut(filters_.concat, sizeof filters_.concat, c.concat);
        simtest::writeFile(cache_home_ + c.file, "keep");
        testsupport::TraceCapture trace;
        EXPECT_EQ(GM_RC_INVALID_INPUT, collect(c.handle, c.id, "/nonexistent")) << c.file;
        EXPECT_EQ("keep", simtest::readFile(cache_home_ + c.file)) << c.file;
        EXPECT_TRUE(trace.contains("Invalid input data received")) << c.file;
        EXPECT_FALSE(trace.contains("Executing command")) << c.file;
    }
}

TEST_F(CollectStepTest, AStaleCacheThatCannotBeRemovedIsNeverReadButTheCommandStillRuns) {
    // Yesterday's file in a directory this user may not change: the command
    // runs as always and its exit code decides, only the old row never
    // passes for today's answer.
    gm_copy_cut(filters_.famuuid, sizeof filters_.famuuid, std::string(32, 'f').c_str());
    for (int code : {0, 1}) {
        const std::string wrapper = temp_.path("wrap" + std::to_string(code));
        simtest::writeFile(wrapper, "#!/bin/sh\nexit " + std::to_string(code) + "\n");
        ASSERT_EQ(0, chmod(wrapper.c_str(), 0755));
    }
    const std::string shared = temp_.path("shared");
    ASSERT_EQ(0, mkdir(shared.c_str(), 0755));
    const rowsink::Row statusRow = {"", "", "", "", "", "", "", "", "", "", "", "2"};
    const struct {
        const char *handle;
        const char *file;
        int exitCode;
        GmResultCode code;
        std::vector<rowsink::Row> rows;
    } cases[] = {
        {"myh2", "epoch1.log", 0, GM_RC_CACHE_MISSING, {}},
        {"myh1", "epochdp1.log", 0, GM_RC_CACHE_MISSING, {}},
        {"myh2", "epoch1.log", 1, GM_RC_SEND_ROWS, {statusRow}},
        {"myh1", "epochdp1.log", 1, GM_RC_EPOCH_FAILED, {}},
    };
    for (const auto &c : cases) simtest::writeFile(shared + "/" + c.file, "stale;row\n");
    ASSERT_EQ(0, chmod(shared.c_str(), 0555));
    ASSERT_EQ(0, chmod(temp_.path("").c_str(), 0755));
    RUN_IN_CHILD({
        // The super-user may remove anything: run as nobody instead.
        const uid_t kNobody = 65534;
        if (geteuid() == 0) {
            ASSERT_EQ(0, setresuid(kNobody, kNobody, kNobody));
        }
        cache_home_ = shared + "/";
        for (const auto &c : cases) {
            const std::string name = std::string(c.file) + " exit " + std::to_string(c.exitCode);
            testsupport::TraceCapture trace;
            rowsink::sink() = rowsink::Sink();
            EXPECT_EQ(c.code, collect(c.handle, "1", temp_.path("wrap" + std::to_string(c.exitCode))))
                << name;
            EXPECT_EQ(c.rows, rowsink::sink().rows) << name;
            EXPECT_TRUE(trace.contains("Could not remove cache " + cache_home_ + c.file)) << name;
            EXPECT_TRUE(trace.contains("Executing command")) << name;
            EXPECT_TRUE(trace.contains("Command returned with status " + std::to_string(c.exitCode)))
                << name;
        }
    });
    chmod(shared.c_str(), 0755);
}

}  // namespace
