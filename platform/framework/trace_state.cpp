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
bool loaded = false;

// Heap objects, never freed: traced code may run in other static destructors.
fw::LevelTable *levels() {
    static fw::LevelTable *table = new fw::LevelTable();
    return table;
}
std::unordered_set<int *> *unitStamps() {
    static std::unordered_set<int *> *stamps = new std::unordered_set<int *>();
    return stamps;
}

void loadLevels(const char *spec) {
    std::vector<std::string> rejected;
    *levels() = fw::parseLevels(spec, &rejected);
    for (const std::string &item : rejected)
        fprintf(stderr, "AGENT_TRACE: ignoring \"%s\"\n", item.c_str());
    loaded = true;
}

void ensureLoaded() {
    if (!loaded) loadLevels(getenv("AGENT_TRACE"));
}

void bumpStamps() {
    auto *stamps = unitStamps();
    for (auto it = stamps->begin(); it != stamps->end();) {
        // A unit of a module unloaded since is forgotten, not written.
        Dl_info info;
        if (dladdr(*it, &info) == 0) {
            it = stamps->erase(it);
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
    ensureLoaded();
    int level = levels()->levelFor(anchor->function);
    if (anchor->unitStamp) {
        unitStamps()->insert(anchor->unitStamp);
        int stamp = __atomic_load_n(anchor->unitStamp, __ATOMIC_ACQUIRE);
        // The level first: a reader that sees the stamp sees its level.
        __atomic_store_n(&anchor->cachedLevel, level, __ATOMIC_RELEASE);
        __atomic_store_n(&anchor->cachedStamp, stamp, __ATOMIC_RELEASE);
    }
    unlockState();
    return level;
}

extern "C" void FW_SetLevels(const char *spec) {
    lockState();
    if (spec) {
        loadLevels(spec);
    } else {
        loadLevels(getenv("AGENT_TRACE"));
        fw::resetOutput();
    }
    bumpStamps();
    unlockState();
}
