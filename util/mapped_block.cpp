#include "util/mapped_block.h"

#include <pthread.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include "util/mem.h"

namespace ZUN {

namespace {

size_t pageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// bytes rounded up to whole pages; 0 when that would wrap.
size_t wholePages(size_t bytes) {
    size_t page = pageSize();
    return bytes > SIZE_MAX - page ? 0 : (bytes + page - 1) / page * page;
}

const size_t kHugePage = 2 * 1024 * 1024;

// An address range of size bytes starting on a huge-page boundary: mapped
// with a huge page's slack, the slack then unmapped.
char *mapAligned(size_t size) {
    if (size > SIZE_MAX - kHugePage) return nullptr;
    void *raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = (start + kHugePage - 1) & ~static_cast<uintptr_t>(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    size_t tail = start + size + kHugePage - (aligned + size);
    if (tail) munmap(reinterpret_cast<char *>(aligned + size), tail);
    return reinterpret_cast<char *>(aligned);
}

// Huge pages where the kernel offers them on request, on a huge-page
// boundary so that they can be had: a large answer then faults, is handed
// back and is rewritten 2 MiB at a time, not 4 KiB (a lazily freed small
// page costs a page-table walk each time it is written again).  Where they
// are not offered the advice does nothing.
char *mapFresh(size_t size) {
    char *block = mapAligned(size);
#ifdef MADV_HUGEPAGE
    if (block) madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

// Moves the page tables, never the bytes: in place when the range behind
// the block is free, else to a fresh range on a huge-page boundary, so that
// huge pages move whole and the new ones can be had.
char *remap(char *block, size_t from, size_t to) {
    void *grown = mremap(block, from, to, 0);
    if (grown != MAP_FAILED) return static_cast<char *>(grown);
    char *target = mapAligned(to);
    if (target) {
        grown = mremap(block, from, to, MREMAP_MAYMOVE | MREMAP_FIXED, target);
        if (grown != MAP_FAILED) return static_cast<char *>(grown);
        munmap(target, to);
    }
    grown = mremap(block, from, to, MREMAP_MAYMOVE);
    return grown == MAP_FAILED ? nullptr : static_cast<char *>(grown);
}

// The one spare block.  Answers of different groups may be built on
// different threads, so it is taken and given back under a lock.
pthread_mutex_t spareLock = PTHREAD_MUTEX_INITIALIZER;
char *spare = nullptr;
size_t spareSize = 0;

char *takeSpare(size_t *size) {
    pthread_mutex_lock(&spareLock);
    char *block = spare;
    *size = spareSize;
    spare = nullptr;
    spareSize = 0;
    pthread_mutex_unlock(&spareLock);
    return block;
}

// The pages are the kernel's to take whenever it needs them; until it does
// they stay mapped and rewriting them costs no fault.  Where lazy freeing
// is unknown (kernels before 4.5) they are dropped at once.
void giveBackPages(char *block, size_t size) {
    size = wholePages(size);
#ifdef MADV_FREE
    if (madvise(block, size, MADV_FREE) == 0) return;
#endif
    madvise(block, size, MADV_DONTNEED);
}

}  // namespace

char *takeMappedBlock(size_t bytes, size_t *mapped) {
    if (!zun_alloc_allowed(bytes)) return nullptr;
    size_t want = wholePages(bytes);
    if (want == 0) return nullptr;
    size_t size = 0;
    char *block = takeSpare(&size);
    if (block && size < want) {
        char *grown = remap(block, size, want);
        if (!grown) munmap(block, size);
        block = grown;
        size = want;
    }
    if (!block) {
        block = mapFresh(want);
        size = want;
    }
    if (block) {
        *mapped = size;
        zun_note_allocated(block, bytes);
    }
    return block;
}

char *growMappedBlock(char *block, size_t *mapped, size_t bytes) {
    if (!zun_alloc_allowed(bytes)) return nullptr;
    if (bytes <= *mapped) {
        zun_note_moved(block, block, bytes);
        return block;
    }
    // A quarter more than asked: a string growing by small appends remaps
    // now and then, not at every page.  Pages not written cost nothing.
    size_t more = *mapped + *mapped / 4;
    size_t want = wholePages(bytes > more ? bytes : more);
    if (want == 0) return nullptr;
    char *grown = remap(block, *mapped, want);
    if (grown) {
        *mapped = want;
        zun_note_moved(block, grown, bytes);
    }
    return grown;
}

void releaseMappedBlock(char *block, size_t mapped, size_t used) {
    if (!block) return;
    zun_note_released(block);
    giveBackPages(block, used < mapped ? used : mapped);
    pthread_mutex_lock(&spareLock);
    // The larger of the two is kept: it serves any answer the smaller would.
    if (mapped > spareSize) {
        char *old = spare;
        size_t oldSize = spareSize;
        spare = block;
        spareSize = mapped;
        block = old;
        mapped = oldSize;
    }
    pthread_mutex_unlock(&spareLock);
    if (block) munmap(block, mapped);
}

size_t spareMappedBytes() {
    pthread_mutex_lock(&spareLock);
    size_t size = spareSize;
    pthread_mutex_unlock(&spareLock);
    return size;
}

}  // namespace ZUN
