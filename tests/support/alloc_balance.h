// Leak check without a sanitizer: every block of the allocation seam
// (util/mem.h) that a test makes must be released by its end.
//
//   testsupport::AllocMark mark = testsupport::allocMark();
//   ...                                           // the code under test
//   EXPECT_EQ("", testsupport::heldSince(mark));  // names what leaked
//
// Every test program that links test_support does this around each test
// (a GoogleTest listener) and around each RUN_IN_CHILD body, so no test
// calls it for that.  Blocks are followed from the program's start by an
// observer of the seam; free() in test code counts as a release too (test
// programs link with free wrapped), since the library's copies may be
// released with free as its header promises.
#ifndef ZUN_TESTS_SUPPORT_ALLOC_BALANCE_H
#define ZUN_TESTS_SUPPORT_ALLOC_BALANCE_H

#include <string>

#include "util/mem.h"

namespace testsupport {

// A point in the program's allocation history.
struct AllocMark {
    unsigned long serial;  // blocks allocated before it
    zun_mem_counts counts;
};

AllocMark allocMark();

// Blocks allocated after mark and still held: "" when none, else how many,
// their bytes and, for the first few, size and allocation site (module and
// offset, with the addr2line command that names the source line).
std::string heldSince(const AllocMark &mark);

// Runs in a RUN_IN_CHILD child before its check, releasing objects that
// live as long as the process (exit would release them; the child ends
// with _exit).  Register from a static initialiser of the test program.
void atChildEnd(void (*release)());
void runChildEnd();

}  // namespace testsupport

#endif
