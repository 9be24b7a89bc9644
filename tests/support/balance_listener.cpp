// Fails every test that ends holding blocks it allocated through the
// allocation seam, naming them; part of every program that links
// test_support.
#include <gtest/gtest.h>

#include "tests/support/alloc_balance.h"

namespace {

class BalanceListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { mark_ = testsupport::allocMark(); }
    void OnTestEnd(const ::testing::TestInfo &) override {
        std::string held = testsupport::heldSince(mark_);
        if (!held.empty()) ADD_FAILURE() << "leak: " << held;
    }
    testsupport::AllocMark mark_{};
};

struct Registration {
    Registration() { ::testing::UnitTest::GetInstance()->listeners().Append(new BalanceListener); }
} registration;

}  // namespace
