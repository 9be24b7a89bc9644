// Out of memory at any allocation of the configuration code: each run fails
// one more allocation (1st, 2nd, ...) in a fresh process, until a run
// completes with none failed.  Nothing may crash; the complete run must give
// the full results.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "zun/config_lookup.h"
#include "config/config_map.h"
#include "tests/config/config_test_helpers.h"
#include "tests/support/child_process.h"
#include "tests/support/failing_alloc.h"
#include "tests/support/trace_capture.h"

namespace {

using configtest::takeText;

const int kRanToTheEnd = 0;
const int kAllocationFailed = 10;

// Returns the value of the instance lookup, or "<none>".
std::string everyOperation() {
    configtest::loadSubnodeExample();
    configMap.setEnvProperty("PLAIN_PW", "pw", true, true);
    configMap.trace();
    std::string host = takeText(getSubnodeConfigurationProperty("HOST", "DB", "west 2"));
    free(getConfigurationProperty("TIMEOUT"));
    free(getSubnodeKey("P7", "DB", 1));
    free(getSubnodeIndex("P7", "west 2", "DB"));
    free(getSubnodeConfigurationVariable("P7", "DB", "PORT", "1"));
    freeSubnodeInstanceEnv(getSubnodeInstanceEnv("west 2", "DB"));
    int count = 0;
    char **keys = getSubnodeKeys("DB", &count);
    for (int i = 0; keys && i < count; ++i) free(keys[i]);
    free(keys);
    configMap.removeSection("DB", "east-1");
    configMap.removeSubnodeProperties("DB", 2);
    configMap.getTraceableValue("PLAIN_PW", "pw");
    return host;
}

TEST(ConfigAllocation, EveryFailedAllocationIsSurvived) {
    for (int nth = 1;; ++nth) {
        int status = testsupport::runInChildStatus([nth] {
            testsupport::TraceCapture cap("all");  // the detail paths allocate too
            testsupport::FailingAlloc fail(nth);
            std::string host = everyOperation();
            if (fail.failures() > 0) _exit(kAllocationFailed);
            EXPECT_EQ("beta", host);
            _exit(::testing::Test::HasFailure() ? 1 : kRanToTheEnd);
        });
        ASSERT_TRUE(WIFEXITED(status)) << "allocation " << nth << ": wait status " << status;
        if (WEXITSTATUS(status) == kAllocationFailed) continue;
        EXPECT_EQ(kRanToTheEnd, WEXITSTATUS(status)) << "allocation " << nth;
        EXPECT_GT(nth, 50) << "the operations allocate far more than this";
        break;
    }
}

}  // namespace
