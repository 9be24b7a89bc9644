// The fake provider's command line for the simulator's tests (its program,
// then the steps it is to take, see fake_provider.cpp), and the judgement of
// a run that one fault of the provider ends.
#ifndef ZUN_TESTS_AGENT_SIM_FAKE_STEPS_H
#define ZUN_TESTS_AGENT_SIM_FAKE_STEPS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sim_runner.h"

inline std::vector<std::string> fake(std::vector<std::string> steps) {
    steps.insert(steps.begin(), FAKE_PROVIDER_PATH);
    return steps;
}

// A --json run that ended in one violation holding text, with no time-out
// and the provider's exit reported.
inline void expectOneViolation(const simtest::SimResult &r, const std::string &text) {
    EXPECT_EQ(r.status, 1) << r.describe();
    std::vector<std::string> violations = r.linesWith("\"event\":\"violation\"");
    ASSERT_EQ(violations.size(), 1u) << r.out;
    EXPECT_NE(violations[0].find(text), std::string::npos) << violations[0];
    EXPECT_TRUE(r.linesWith("\"event\":\"timeout\"").empty()) << r.out;
    EXPECT_EQ(r.linesWith("\"event\":\"exit\"").size(), 1u) << r.out;
}

#endif
