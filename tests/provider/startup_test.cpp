// The provider's preparation: cache directory, installation directory and
// wrapper choice, each from a fresh environment in a child process.
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "provider/startup.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_capture.h"

namespace {

// The temporary directory belongs to the whole test, while environment changes and the static
// GmSetup are made inside RUN_IN_CHILD, so one case's variables do not reach the next.
class StartupTest : public ::testing::Test {
protected:
    std::string wrapper(const char *platform) const {
        return home_ + "/" + platform + "/rc/bin/unix_wrap";
    }
    // The stream creates the file but not its directories, hence mkdir -p first. No execute bit is
    // set, so the cases that expect ready show that a readable wrapper is enough.
    void makeWrapper(const char *platform) {
        std::string cmd = "mkdir -p '" + home_ + "/" + platform + "/rc/bin'";
        ASSERT_EQ(0, system(cmd.c_str()));
        std::ofstream(wrapper(platform)) << "#!/bin/sh\n";
    }
    // Runs the preparation as main would, tracing under main's anchor.
    static void prepare(GmSetup *setup) {
        // The name must match the one TracesTheChosenPathsInOrder passes to trace.messages.
        TRACE_FUNCTION("pw_client::main");
        gm_prepare(setup, TRACE_HANDLE());
    }

    // Declared before home_, whose initializer calls it.
    testsupport::TempDir temp_;
    std::string home_ = temp_.path("home");
};

// With neither wrapper present, wrapperPath still names the lx8266 candidate; only ready and the
// trace tell that it is missing.
TEST_F(StartupTest, PrefersTheLi6263WrapperWheneverItIsReadable) {
    struct Case {
        bool li, lx;
        const char *chosen;
        bool ready;
    } cases[] = {{true, true, "li6263", true}, {false, true, "lx8266", true},
                 {true, false, "li6263", true}, {false, false, "lx8266", false}};
    // Files outlive the child that made them, so each case gets its own directory from its index,
    // home/0 to home/3. In a shared one, the li6263 wrapper of the first case would be found by
    // the second.
    for (const Case &c : cases) {
        RUN_IN_CHILD({
            home_ += "/" + std::to_string(&c - cases);  // a fresh installation
            if (c.li) makeWrapper("li6263");
            if (c.lx) makeWrapper("lx8266");
            setenv("VANTOHOME", home_.c_str(), 1);
            testsupport::TraceCapture trace;
            static GmSetup setup;
            prepare(&setup);
            EXPECT_EQ(c.ready, setup.ready) << c.chosen;
            EXPECT_EQ(wrapper(c.chosen), setup.wrapperPath);
            EXPECT_EQ(wrapper(c.chosen) + " ", setup.script_home);
            EXPECT_EQ(!c.ready, trace.contains("Cannot find unix_wrap script"));
        });
    }
}

// The whole list is compared, so an extra, missing or reordered message under main's anchor fails
// the test. The cache variable is unset first because an inherited value would replace the default
// directory in the second message.
TEST_F(StartupTest, TracesTheChosenPathsInOrder) {
    RUN_IN_CHILD({
        makeWrapper("li6263");
        setenv("VANTOHOME", home_.c_str(), 1);
        unsetenv(GM_CACHE_DIR_VARIABLE);
        testsupport::TraceCapture trace;
        static GmSetup setup;
        prepare(&setup);
        EXPECT_TRUE(setup.ready);
        std::string script = wrapper("li6263") + " ";
        EXPECT_EQ((std::vector<std::string>{"script_home is: " + script,
                                            "cache_home is /var/adm/keldo/cache/global_monitor/",
                                            "script_home is " + script}),
                  trace.messages("pw_client::main"));
    });
}

// The cast gives both list elements one type, without which the loop's list would not compile. The
// expected "script_home is:  " ends in two spaces: one from the message, one that script_home
// carries after the empty wrapper path. Looking for "null" catches the "(null)" that glibc prints
// for a null %s.
TEST_F(StartupTest, AnUnsetOrEmptyVantohomeIsMissingAndNoNullReachesTheTraces) {
    // Empty must not name the root directory as the installation.
    for (const char *value : {static_cast<const char *>(nullptr), ""}) {
        RUN_IN_CHILD({
            if (value) setenv("VANTOHOME", value, 1);
            else unsetenv("VANTOHOME");
            testsupport::TraceCapture trace;
            static GmSetup setup;
            prepare(&setup);
            EXPECT_FALSE(setup.ready);
            EXPECT_STREQ("", setup.wrapperPath);
            EXPECT_TRUE(trace.contains("VANTOHOME must be defined."));
            EXPECT_TRUE(trace.contains("Cannot find unix_wrap script"));
            EXPECT_TRUE(trace.contains("script_home is:  "));
            EXPECT_FALSE(trace.contains("null"));
        });
    }
}

TEST_F(StartupTest, PathsThatDoNotFitMakeTheProviderNotReady) {
    // 2048 bytes hold the wrapper path; 1024 hold script_home.
    struct Case {
        // Counts the v's only; the leading slash adds one. With 2048 the variable alone overflows
        // the wrapper path. With 1000 the path is 1001 + 24 = 1025 characters, which fits 2048
        // bytes but not the 1024 of script_home.
        size_t homeLength;
        const char *trace;
    } cases[] = {{2048, "VANTOHOME is too long for the unix_wrap path"},
                 {1000, "sprintf failed to create script_home"}};
    // No wrapper is made here, so ready would be false anyway; the trace named in the case is what
    // shows that the length was noticed.
    for (const Case &c : cases) {
        RUN_IN_CHILD({
            setenv("VANTOHOME", ("/" + std::string(c.homeLength, 'v')).c_str(), 1);
            testsupport::TraceCapture trace;
            static GmSetup setup;
            prepare(&setup);
            EXPECT_FALSE(setup.ready) << c.trace;
            EXPECT_TRUE(trace.contains(c.trace)) << trace.all();
            EXPECT_TRUE(trace.contains("Cannot find unix_wrap script"));
        });
    }
}

// The wrapper is made in every case, so ready depends on the cache path alone. A slash is added
// only where one is lacking: "/tmp/c" gains it, "/tmp/c/" and "/" stay as they are.
TEST_F(StartupTest, TheCacheDirectoryComesFromTheEnvironmentWithATrailingSlash) {
    struct Case {
        const char *value;  // null: unset
        std::string cache_home;
        bool ready;
    } cases[] = {
        {nullptr, GM_DEFAULT_CACHE_DIR, true},
        {"", GM_DEFAULT_CACHE_DIR, true},
        {"/tmp/c", "/tmp/c/", true},
        {"/tmp/c/", "/tmp/c/", true},
        {"/", "/", true},
        {nullptr, "", false},  // value set below: one byte too long with the slash
    };
    // 1023 characters and the added "/" leave no room for the terminator.
    std::string tooLong = "/" + std::string(1022, 'c');
    // ready is looked at before value, since the null in the last case would otherwise unset the
    // variable.
    for (const Case &c : cases) {
        RUN_IN_CHILD({
            makeWrapper("li6263");
            setenv("VANTOHOME", home_.c_str(), 1);
            if (!c.ready)
                setenv(GM_CACHE_DIR_VARIABLE, tooLong.c_str(), 1);
            else if (c.value)
                setenv(GM_CACHE_DIR_VARIABLE, c.value, 1);
            else
                unsetenv(GM_CACHE_DIR_VARIABLE);
            testsupport::TraceCapture trace;
            static GmSetup setup;
            prepare(&setup);
            EXPECT_EQ(c.ready, setup.ready);
            EXPECT_EQ(c.cache_home, setup.cache_home);
            EXPECT_EQ(!c.ready, trace.contains("sprintf failed to create cache_home"));
        });
    }
}

}  // namespace
