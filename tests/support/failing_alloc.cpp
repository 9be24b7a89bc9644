/*
 * Installs a gate that numbers allocation attempts and refuses the ones a test picked. The guard
 * saves the earlier gate and puts it back at its end; failEachAllocation makes a new guard per
 * run.
 */
#include "tests/support/failing_alloc.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>

#include "util/mem.h"

namespace testsupport {

namespace {

// The gate has no user pointer, so its state is process-wide.
std::atomic<int> counted{0};
std::atomic<int> refused{0};
std::atomic<int> failAt{0};  // 0: nothing fails
std::atomic<bool> failOnward{false};
std::atomic<bool> active{false};
zun_alloc_gate_fn previousGate = nullptr;

int gate(size_t) {
    int n = counted.fetch_add(1) + 1;
    int at = failAt.load();
    // With failAt 3, attempts 1 and 2 pass and 3 is refused; 4 is refused only if failOnward is
    // set.
    bool fail = at > 0 && (n == at || (failOnward.load() && n > at));
    if (fail) refused.fetch_add(1);
    return fail ? 0 : 1;
}

}  // namespace

FailingAlloc::FailingAlloc() : FailingAlloc(0) {}

FailingAlloc::FailingAlloc(int nth, bool fromThenOn) {
    if (active.exchange(true)) {
        fprintf(stderr, "FailingAlloc: only one guard at a time\n");
        abort();
    }
    counted = 0;
    refused = 0;
    failAt = nth;
    failOnward = fromThenOn;
    previousGate = zun_set_alloc_gate(gate);
}

FailingAlloc::~FailingAlloc() {
    zun_set_alloc_gate(previousGate);
    failAt = 0;
    active = false;
}

void FailingAlloc::failNth(int nth, bool fromThenOn) {
    failAt = 0;
    failOnward = fromThenOn;
    // counted runs on, so the target is absolute: after 5 attempts, failNth(2) picks the 7th.
    failAt = nth > 0 ? counted.load() + nth : 0;
}

void FailingAlloc::disarm() { failAt = 0; }

int FailingAlloc::allocations() const { return counted.load(); }

int FailingAlloc::failures() const { return refused.load(); }

int failEachAllocation(const std::function<void(int nth)> &body) {
    for (int nth = 1;; ++nth) {
        FailingAlloc fail(nth);
        body(nth);
        // No refusal means nth lies past the last allocation: a body that makes 4 ends at nth 5.
        if (fail.failures() == 0) return fail.allocations();
    }
}

}  // namespace testsupport
