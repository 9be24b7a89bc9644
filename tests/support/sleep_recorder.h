// Replaces BASE_Sleep for a test: it returns at once and the seconds asked
// for are recorded, from any thread.
//
//   testsupport::SleepRecorder sleeps;
//   cp_OpenConnection(...);                        // retries with back-off
//   EXPECT_EQ(std::vector<int>({1, 2, 4}), sleeps.sleeps());
//
// One recorder at a time; the previous hook returns at its end.
#ifndef ZUN_TESTS_SUPPORT_SLEEP_RECORDER_H
#define ZUN_TESTS_SUPPORT_SLEEP_RECORDER_H

#include <vector>

namespace testsupport {

class SleepRecorder {
public:
    SleepRecorder();
    ~SleepRecorder();
    SleepRecorder(const SleepRecorder &) = delete;
    SleepRecorder &operator=(const SleepRecorder &) = delete;

    std::vector<int> sleeps() const;  // in the order asked

private:
    void (*previous_)(int);
};

}  // namespace testsupport

#endif
