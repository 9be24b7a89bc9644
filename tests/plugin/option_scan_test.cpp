// The option scan's own memory: whichever allocation fails, the scan says
// so and what it gathered is released (the sanitizer builds see any leak).
#include "platform/framework/framework_control.h"
#include "plugin/options.h"
#include "tests/support/failing_alloc.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionScan, RunningOutOfMemoryAnywhereIsReportedAndReleased) {
    static TraceUnit unit = {"option_scan_test", "", "", "", "test", 1};
    static TraceAnchor anchor = {&unit, "diagsweep", 9, 0, &unit.stamp, 0, 0};
    ztrace::TraceScope scope(&anchor, 0);
    dsweep::CommandContext ctx = {{&anchor, &scope}, nullptr, nullptr};
    const char *args[] = {"host", "diagsweep", "-o", "a", "b", "-p", "x", "-o", "c", "d"};
    char **argv = const_cast<char **>(args);
    FW_SetTraceSink([](const FW_TraceRecord *, void *) {}, nullptr);
    int argc = static_cast<int>(sizeof args / sizeof args[0]);

    // One table and four option copies: five allocations, each failed once.
    int completed = testsupport::failEachAllocation([&](int nth) {
        dsweep::CommandOptions options;
        bool ok = dsweep::scanOptions(ctx, argc, argv, &options);
        EXPECT_EQ(ok, nth > 5) << "allocation " << nth << " failed";
        if (ok) {
            // The second "-o" replaced the first list.
            ASSERT_EQ(options.collectionCount, 2);
            EXPECT_STREQ(options.collectionOptions[0], "c");
            EXPECT_STREQ(options.collectionOptions[1], "d");
            EXPECT_TRUE(options.passwordGiven);
        }
        dsweep::releaseOptions(&options);
    });
    EXPECT_EQ(completed, 5);
    FW_SetTraceSink(nullptr, nullptr);
}

}  // namespace
