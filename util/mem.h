// Allocation for the system's own code.
//
// Every block comes from malloc, so anything handed out may be released
// with free.  Tests install a gate that refuses chosen allocations (the Nth,
// say), to drive the out-of-memory paths, and an observer that sees every
// block come and go, to find leaks; nothing else uses either.  The seam
// counts the blocks it hands out and takes back at all times, so that a
// leak shows without a sanitizer.
#ifndef ZUN_UTIL_MEM_H
#define ZUN_UTIL_MEM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Returns nonzero to let an allocation of size bytes go ahead. */
typedef int (*zun_alloc_gate_fn)(size_t size);

/* Installs a gate (null removes it); returns the previous one. */
zun_alloc_gate_fn zun_set_alloc_gate(zun_alloc_gate_fn gate);

void *zun_malloc(size_t size);
void *zun_calloc(size_t count, size_t size);
/* On failure the old block is untouched and null is returned. */
void *zun_realloc(void *block, size_t size);
char *zun_strdup(const char *text);
char *zun_strndup(const char *text, size_t n);
void zun_free(void *block);

/* The block now belongs to a party that never releases it (the process
 * environment keeps a text handed to it): it stops counting as held. */
void zun_give_away(void *block);

/* Blocks handed out, and blocks taken back or given away, since the
 * process began (modulo the word size); a block that grows or shrinks is
 * still the one block. */
typedef struct zun_mem_counts {
    unsigned long allocated;
    unsigned long released;
} zun_mem_counts;
zun_mem_counts zun_get_mem_counts(void);

/* Told of each block as it is handed out (released null), taken back or
 * given away (allocated null, size 0) and moved by a resize (both set).
 * site is the return address in the seam's caller.  Called on the
 * allocating thread; it must not use the seam itself. */
typedef void (*zun_mem_observer_fn)(const void *released, const void *allocated, size_t size,
                                    const void *site);

/* Installs an observer (null removes it); returns the previous one. */
zun_mem_observer_fn zun_set_mem_observer(zun_mem_observer_fn observer);

/* Blocks obtained other than by the functions above (the mappings of large
   string blocks) pass the same seam: the gate is asked first (nonzero lets
   the allocation go ahead), and each block is counted and observed as it is
   handed out, moved by a resize and taken back. */
int zun_alloc_allowed(size_t size);
void zun_note_allocated(void *block, size_t size);
void zun_note_moved(const void *from, void *to, size_t size);
void zun_note_released(const void *block);

#ifdef __cplusplus
}

#include <new>

namespace ZUN {

// An object constructed in a zun_malloc block (null when memory ran out),
// and its release (null accepted): the one way the system's C++ code puts
// objects on the heap, so that a failing allocator reaches them too.
template <typename T, typename... Args>
T *create(Args &&...args) {
    void *block = zun_malloc(sizeof(T));
    return block ? new (block) T(static_cast<Args &&>(args)...) : nullptr;
}
template <typename T>
void destroy(T *object) {
    if (object != nullptr) {
        object->~T();
        zun_free(object);
    }
}

}  // namespace ZUN
#endif

#endif
