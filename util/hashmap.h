// HashMap's own helpers inside the system: the key hash and the foreach
// callback that releases heap keys and values.  The class itself is public
// (zun/hashmap.h).  When a new entry cannot be allocated the map stays as
// it was and put returns false.
#ifndef ZUN_UTIL_HASHMAP_H
#define ZUN_UTIL_HASHMAP_H

#include <stdint.h>

#include "zun/hashmap.h"

// 5381, then hash * 33 + byte over the key's bytes taken as signed 8-bit
// values, wrapping in 32 bits.
int32_t hash_function(const char *key);

// foreach callback: frees key and value (each when not null).
void hashMapFreeKeyData(const char *key, void *value, void *user);

#endif
