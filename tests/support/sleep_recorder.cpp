#include "tests/support/sleep_recorder.h"

#include <mutex>

#include "platform/framework/framework_control.h"

namespace testsupport {

namespace {

// The hook has no user pointer, so the record is process-wide.
std::mutex recordLock;
std::vector<int> recorded;

void record(int seconds) {
    std::lock_guard<std::mutex> hold(recordLock);
    recorded.push_back(seconds);
}

}  // namespace

SleepRecorder::SleepRecorder() {
    {
        std::lock_guard<std::mutex> hold(recordLock);
        recorded.clear();
    }
    previous_ = FW_SetSleepHook(record);
}

SleepRecorder::~SleepRecorder() { FW_SetSleepHook(previous_); }

std::vector<int> SleepRecorder::sleeps() const {
    std::lock_guard<std::mutex> hold(recordLock);
    return recorded;
}

}  // namespace testsupport
