// The library's version and the names of its return codes.
#include <limits.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include "zun/cp.h"

// Checks the version string against two sources, the project's version macro and the header's
// three numbers joined by dots, and then runs a table of return codes through the name lookup.
TEST(Version, IsTheProjectsAndTheHeaders) {
    char fromHeader[32];
    // The output is cut to fit the array, terminator included, so long numbers cannot write past
    // it.
    snprintf(fromHeader, sizeof fromHeader, "%d.%d.%d", CP_VERSION_MAJOR, CP_VERSION_MINOR,
             CP_VERSION_PATCH);
    ASSERT_NE(nullptr, cp_GetVersion());
    EXPECT_STREQ(ZUN_TEST_PROJECT_VERSION, cp_GetVersion());
    EXPECT_STREQ(fromHeader, cp_GetVersion());
}

TEST(ReturnCodeName, NamesEveryCodeAsItsMacroAndNothingElse) {
    struct Case {
        int code;
        // Null marks a code that must have no name.
        const char *name;
    } cases[] = {
        {CP_OK, "CP_OK"},
        {CP_ERR_NO_PORT, "CP_ERR_NO_PORT"},
        {CP_ERR_CONNECT, "CP_ERR_CONNECT"},
        {CP_ERR_STATE, "CP_ERR_STATE"},
        {CP_ERR_WRITE, "CP_ERR_WRITE"},
        {CP_ERR_UNKNOWN_HANDLE, "CP_ERR_UNKNOWN_HANDLE"},
        {-9, "CP_ERR_NOT_OUTSTANDING"},
        {CP_ERR_NO_MEMORY, "CP_ERR_NO_MEMORY"},
        // The gaps between the codes, beyond them, and the extremes.
        {-3, nullptr},
        {-6, nullptr},
        {-7, nullptr},
        {-11, nullptr},
        {1, nullptr},
        {INT_MIN, nullptr},
        {INT_MAX, nullptr},
    };
    for (const Case &c : cases) {
        // Every row shares the same two assertions, so the code is attached to tell which row
        // failed.
        SCOPED_TRACE(c.code);
        if (c.name)
            EXPECT_STREQ(c.name, cp_ReturnCodeName(c.code));
        else
            EXPECT_EQ(nullptr, cp_ReturnCodeName(c.code));
    }
}
