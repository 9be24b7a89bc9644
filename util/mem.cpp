/*
 * Wraps the C heap functions: the gate is asked before memory is requested, and the counters and
 * the observer learn of the result afterwards. The gate, the observer and both counters are
 * process-wide and are reached through atomics, so no lock is taken here.
 */
#include "util/mem.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static zun_alloc_gate_fn allocGate = nullptr;
static zun_mem_observer_fn memObserver = nullptr;
static unsigned long allocatedBlocks = 0;
static unsigned long releasedBlocks = 0;

// The site every entry point reports: its own caller, not a helper of ours.
#define CALLER_SITE __builtin_return_address(0)

// The pointer is loaded once, so a gate removed by another thread between the test and the call
// cannot turn into a call through null.
static bool allowed(size_t size) {
    zun_alloc_gate_fn gate = __atomic_load_n(&allocGate, __ATOMIC_ACQUIRE);
    return gate == nullptr || gate(size) != 0;
}

static void tell(const void *released, const void *allocated, size_t size, const void *site) {
    zun_mem_observer_fn observer = __atomic_load_n(&memObserver, __ATOMIC_ACQUIRE);
    if (observer) observer(released, allocated, size, site);
}

// Relaxed order is enough: the counter needs only its own atomicity, and no other data is
// published through it.
static void noteAllocated(void *block, size_t size, const void *site) {
    __atomic_fetch_add(&allocatedBlocks, 1, __ATOMIC_RELAXED);
    tell(nullptr, block, size, site);
}

static void noteReleased(const void *block, const void *site) {
    __atomic_fetch_add(&releasedBlocks, 1, __ATOMIC_RELAXED);
    tell(block, nullptr, 0, site);
}

static void *allocate(size_t size, const void *site) {
    void *block = allowed(size) ? malloc(size) : nullptr;
    if (block) noteAllocated(block, size, site);
    return block;
}

// text needs len readable bytes but no terminator, which is added here: len 3 of "abcdef" takes a
// 4-byte block holding "abc".
static char *copyText(const char *text, size_t len, const void *site) {
    char *copy = static_cast<char *>(allocate(len + 1, site));
    if (copy) {
        memcpy(copy, text, len);
        copy[len] = '\0';
    }
    return copy;
}

extern "C" {

zun_alloc_gate_fn zun_set_alloc_gate(zun_alloc_gate_fn gate) {
    return __atomic_exchange_n(&allocGate, gate, __ATOMIC_ACQ_REL);
}

zun_mem_observer_fn zun_set_mem_observer(zun_mem_observer_fn observer) {
    return __atomic_exchange_n(&memObserver, observer, __ATOMIC_ACQ_REL);
}

// The two loads are separate, so while other threads allocate the pair may not belong to one
// moment.
zun_mem_counts zun_get_mem_counts(void) {
    zun_mem_counts counts;
    counts.allocated = __atomic_load_n(&allocatedBlocks, __ATOMIC_RELAXED);
    counts.released = __atomic_load_n(&releasedBlocks, __ATOMIC_RELAXED);
    return counts;
}

void *zun_malloc(size_t size) { return allocate(size, CALLER_SITE); }

void *zun_calloc(size_t count, size_t size) {
    void *block = allowed(count * size) ? calloc(count, size) : nullptr;
    if (block) noteAllocated(block, count * size, CALLER_SITE);
    return block;
}

void *zun_realloc(void *block, size_t size) {
    // A refusal returns before realloc runs, so the old block stays valid and counted.
    if (!allowed(size)) return nullptr;
    // Only the address is reported once the block has gone.
    uintptr_t oldAddress = reinterpret_cast<uintptr_t>(block);
    __asm__("" : "+r"(oldAddress));  // the compiler must not see it as the block
    void *moved = realloc(block, size);
    const void *old = reinterpret_cast<const void *>(oldAddress);
    if (!old) {
        if (moved) noteAllocated(moved, size, CALLER_SITE);
    } else if (moved) {
        // Also reported when realloc resized in place, with both addresses equal; neither counter
        // changes.
        tell(old, moved, size, CALLER_SITE);
    } else if (size == 0) {
        // Null for a nonzero size is a failure: the old block is still held, so nothing is
        // reported.
        noteReleased(old, CALLER_SITE);  // glibc released it
    }
    return moved;
}

char *zun_strdup(const char *text) { return copyText(text, strlen(text), CALLER_SITE); }

char *zun_strndup(const char *text, size_t n) {
    return copyText(text, strnlen(text, n), CALLER_SITE);
}

void zun_free(void *block) {
    if (!block) return;
    // Reported before free: afterwards another thread could be given the same address and report
    // it as allocated ahead of this release.
    noteReleased(block, CALLER_SITE);
    free(block);
}

void zun_give_away(void *block) {
    if (block) noteReleased(block, CALLER_SITE);
}

int zun_alloc_allowed(size_t size) { return allowed(size) ? 1 : 0; }

void zun_note_allocated(void *block, size_t size) { noteAllocated(block, size, CALLER_SITE); }

void zun_note_moved(const void *from, void *to, size_t size) { tell(from, to, size, CALLER_SITE); }

void zun_note_released(const void *block) { noteReleased(block, CALLER_SITE); }

}  // extern "C"
