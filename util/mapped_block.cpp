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

char *mapFresh(size_t size) {
    void *block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<char *>(block);
}

// Moves the page tables, never the bytes; the block may change address.
char *remap(char *block, size_t from, size_t to) {
    void *moved = mremap(block, from, to, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : static_cast<char *>(moved);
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

// Pages past the allowance are the kernel's to take whenever it needs them;
// until it does they stay mapped and rewriting them costs no fault.  Where
// lazy freeing is unknown (kernels before 4.5) they are dropped at once.
void giveBackPages(char *block, size_t size) {
    size = wholePages(size);
    if (size <= kMappedResidentAllowance) return;
    char *from = block + kMappedResidentAllowance;
    size_t length = size - kMappedResidentAllowance;
#ifdef MADV_FREE
    if (madvise(from, length, MADV_FREE) == 0) return;
#endif
    madvise(from, length, MADV_DONTNEED);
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
