// The one configuration map.
//
// Constructed by a static initialiser into storage that the compiler never
// destroys; its destructor runs from an exit handler registered right after
// construction.  Constructing traces, so the framework's lazily made state
// exists before the handler is registered; exit handlers run in reverse
// order, so the destructor's trace still finds the framework alive, and the
// map outlives every static object constructed after it.  Static
// initialisers of other units must not use the map.
#include <stdlib.h>

#include <new>

#include "config/config_map.h"

namespace {

union ConfigMapStorage {
    constexpr ConfigMapStorage() : unused() {}
    ~ConfigMapStorage() {}
    char unused;
    ConfigMap map;
};

ConfigMapStorage storage;

void destroyConfigMap() { storage.map.~ConfigMap(); }

struct ConfigMapStartup {
    ConfigMapStartup() {
        new (&storage.map) ConfigMap();
        atexit(destroyConfigMap);
    }
} startup;

}  // namespace

// Bound at compile time: the address of static storage.
ConfigMap &configMap = storage.map;
