// HashMaps that the configuration hands out or keeps, placed in zun_malloc
// memory so that a failing allocator reaches them too.  Release them with
// deleteConfigHashMap only.
#ifndef ZUN_CONFIG_MAP_ALLOC_H
#define ZUN_CONFIG_MAP_ALLOC_H

#include <new>

#include "util/hashmap.h"
#include "util/mem.h"

// A map of the default size, or null.
inline HashMap *newConfigHashMap() {
    void *block = zun_malloc(sizeof(HashMap));
    return block ? new (block) HashMap() : nullptr;
}

// Destroys the map itself; its keys and values are the owner's.
inline void deleteConfigHashMap(HashMap *map) {
    if (!map) return;
    map->~HashMap();
    zun_free(map);
}

#endif
