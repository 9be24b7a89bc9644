#include "util/mem.h"

#include <stdlib.h>
#include <string.h>

static zun_alloc_gate_fn allocGate = nullptr;

extern "C" {

zun_alloc_gate_fn zun_set_alloc_gate(zun_alloc_gate_fn gate) {
    zun_alloc_gate_fn old = __atomic_load_n(&allocGate, __ATOMIC_ACQUIRE);
    __atomic_store_n(&allocGate, gate, __ATOMIC_RELEASE);
    return old;
}

static bool allowed(size_t size) {
    zun_alloc_gate_fn gate = __atomic_load_n(&allocGate, __ATOMIC_ACQUIRE);
    return gate == nullptr || gate(size) != 0;
}

void *zun_malloc(size_t size) { return allowed(size) ? malloc(size) : nullptr; }

void *zun_calloc(size_t count, size_t size) {
    return allowed(count * size) ? calloc(count, size) : nullptr;
}

void *zun_realloc(void *block, size_t size) {
    return allowed(size) ? realloc(block, size) : nullptr;
}

char *zun_strdup(const char *text) {
    size_t n = strlen(text) + 1;
    char *copy = static_cast<char *>(zun_malloc(n));
    if (copy) memcpy(copy, text, n);
    return copy;
}

char *zun_strndup(const char *text, size_t n) {
    size_t len = strnlen(text, n);
    char *copy = static_cast<char *>(zun_malloc(len + 1));
    if (copy) {
        memcpy(copy, text, len);
        copy[len] = '\0';
    }
    return copy;
}

void zun_free(void *block) { free(block); }

int zun_alloc_allowed(size_t size) { return allowed(size) ? 1 : 0; }

}  // extern "C"
