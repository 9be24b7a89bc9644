// Failing allocator for tests: makes a chosen allocation through util/mem.h
// (zun_malloc, zun_calloc, zun_realloc, zun_strdup, ...) fail, and counts them.
//
//   {
//       testsupport::FailingAlloc fail(1);      // the next allocation fails
//       ZUN::String s("abc");                   // ... this one
//       EXPECT_EQ(nullptr, s.c_str());
//   }                                           // gate removed again
//
//   testsupport::FailingAlloc fail(3, true);    // the 3rd and all later fail
//   testsupport::FailingAlloc count;            // nothing fails, only counts
//
// Counting starts at construction; n = 1 is the next allocation.  One guard
// at a time (it owns the process-wide gate); counters are atomic, so
// allocations on other threads count too.
//
// failEachAllocation(body) runs body once per allocation it makes, failing
// the 1st, then the 2nd, ... until a run completes with no allocation
// failed; the body must clean up after itself each time.
#ifndef ZUN_TESTS_SUPPORT_FAILING_ALLOC_H
#define ZUN_TESTS_SUPPORT_FAILING_ALLOC_H

#include <functional>

namespace testsupport {

class FailingAlloc {
public:
    FailingAlloc();  // counts only
    explicit FailingAlloc(int nth, bool fromThenOn = false);
    ~FailingAlloc();
    FailingAlloc(const FailingAlloc &) = delete;
    FailingAlloc &operator=(const FailingAlloc &) = delete;

    // Re-arms relative to now: the nth allocation from here fails.
    void failNth(int nth, bool fromThenOn = false);
    void disarm();  // nothing fails any more; counting goes on

    int allocations() const;  // attempted since construction (failed ones too)
    int failures() const;     // refused since construction
};

// Returns the number of allocations of the final, unfailed run.
int failEachAllocation(const std::function<void(int nth)> &body);

}  // namespace testsupport

#endif
