// The one clock of the simulator's waits and pauses: milliseconds of the
// monotonic clock.
#ifndef ZUN_AGENT_CLOCK_H
#define ZUN_AGENT_CLOCK_H

#include <cstdint>
#include <ctime>

namespace agentsim {

inline int64_t monotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace agentsim

#endif
