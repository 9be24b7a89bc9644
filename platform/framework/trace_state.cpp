// Levels and stamps: TRACE_Sync and FW_SetLevels.
//
// Each anchor caches its level together with the unit stamp it was read at;
// a level change bumps the stamp of every unit synchronised so far, so the
// anchors of those units read their level again.  Units not yet seen need no
// bump: their anchors start with stamp 0 and the unit stamp with 1.
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include <unordered_set>

#include "platform/framework/trace_internal.h"
#include "platform/framework/trace_levels.h"
#include "util/framework.h"

namespace {

pthread_mutex_t stateLock = PTHREAD_MUTEX_INITIALIZER;

struct State {
    bool loaded = false;
    fw::LevelTable levels;
    std::unordered_set<int *> unitStamps;
};

// Made at first use, freed when the process ends or the module that carries
// this copy of the framework is unloaded.  Traced code that runs after that
// (in a later static destructor) gets the default level, uncached.
State *state = nullptr;
bool stateGone = false;
struct StateOwner {
    ~StateOwner() {
        pthread_mutex_lock(&stateLock);
        delete state;
        state = nullptr;
        stateGone = true;
        pthread_mutex_unlock(&stateLock);
    }
} stateOwner;

// Under stateLock; null once the state is gone.
State *currentState() {
    if (!state && !stateGone) state = new State();
    return state;
}

void loadLevels(State *st, const char *levelText) {
    std::vector<std::string> rejected;
    st->levels = fw::parseLevels(levelText, &rejected);
    for (const std::string &item : rejected)
        fprintf(stderr, "AGENT_TRACE: ignoring \"%s\"\n", item.c_str());
    st->loaded = true;
}

void bumpStamps(State *st) {
    auto &stamps = st->unitStamps;
    for (auto it = stamps.begin(); it != stamps.end();) {
        // A unit of a module unloaded since is forgotten, not written.
        Dl_info info;
        if (dladdr(*it, &info) == 0) {
            it = stamps.erase(it);
            continue;
        }
        unsigned next = static_cast<unsigned>(__atomic_load_n(*it, __ATOMIC_RELAXED)) + 1u;
        if (next == 0) next = 1;  // 0 is the stamp of a fresh anchor
        __atomic_store_n(*it, static_cast<int>(next), __ATOMIC_RELEASE);
        ++it;
    }
}

void lockState() { pthread_mutex_lock(&stateLock); }
void unlockState() { pthread_mutex_unlock(&stateLock); }

// A child forked while another thread held a lock must not inherit it held.
// Both locks in one handler, in the one order they are ever nested.
void beforeFork() {
    lockState();
    fw::lockOutput();
}
void afterFork() {
    fw::unlockOutput();
    unlockState();
}
struct ForkGuard {
    ForkGuard() { pthread_atfork(beforeFork, afterFork, afterFork); }
} forkGuard;

}  // namespace

extern "C" int TRACE_Sync(TraceAnchor *anchor) {
    if (!anchor) return fw::kDefaultLevel;
    lockState();
    State *st = currentState();
    if (!st) {
        unlockState();
        return fw::kDefaultLevel;
    }
    if (!st->loaded) loadLevels(st, getenv("AGENT_TRACE"));
    int level = st->levels.levelFor(anchor->function);
    if (anchor->unitStamp) {
        st->unitStamps.insert(anchor->unitStamp);
        int stamp = __atomic_load_n(anchor->unitStamp, __ATOMIC_ACQUIRE);
        // The level first: a reader that sees the stamp sees its level.
        __atomic_store_n(&anchor->cachedLevel, level, __ATOMIC_RELEASE);
        __atomic_store_n(&anchor->cachedStamp, stamp, __ATOMIC_RELEASE);
    }
    unlockState();
    return level;
}

extern "C" void FW_SetLevels(const char *levelText) {
    lockState();
    if (State *st = currentState()) {
        loadLevels(st, levelText ? levelText : getenv("AGENT_TRACE"));
        bumpStamps(st);
    }
    if (!levelText) fw::resetOutput();
    unlockState();
}
