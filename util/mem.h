// Allocation for the system's own code.
//
// Every block comes from malloc, so anything handed out may be released
// with free.  Tests install a gate that refuses chosen allocations (the Nth,
// say), to drive the out-of-memory paths; nothing else uses it.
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

/* Asks the gate about an allocation made other than by the functions above
   (the mappings of large string blocks), so that a refused allocation is
   refused wherever the block comes from: nonzero lets it go ahead. */
int zun_alloc_allowed(size_t size);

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
