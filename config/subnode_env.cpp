// Whole-instance views of a subnode type: the variable set of one instance
// and the keys of all instances.
#include <stdint.h>
#include <string.h>

#include "zun/config_lookup.h"
#include "config/config_map.h"
#include "config/config_names.h"
#include "util/mem.h"
#include "util/trace.h"

namespace {

// A local-map name without its "PC_TYPE_" prefix, split at the last "_"
// that is not its final character; without one, name and suffix are both
// the whole rest.
struct SplitName {
    size_t nameLength;
    const char *suffix;
};

SplitName splitName(const char *rest) {
    size_t length = strlen(rest);
    // The scan starts at the last character but one, so a closing "_" never splits: "HOST_NAME_2"
    // gives length 9 and suffix "2", while "HOST_" stays whole. The text must not be empty, or
    // length - 1 would wrap around.
    for (size_t i = length - 1; i-- > 0;)
        if (rest[i] == '_') return SplitName{i, rest + i + 1};
    return SplitName{length, rest};
}

// A defaults suffix matches "DEFAULT" over its own length, up to seven.
bool isDefaultsSuffix(const char *suffix) {
    size_t n = strlen(suffix);
    if (n > sizeof zconfig::kConfigDefaultPart - 1) n = sizeof zconfig::kConfigDefaultPart - 1;
    return strncmp(suffix, zconfig::kConfigDefaultPart, n) == 0;
}

// The first entry of a name stays.
bool addToEnv(HashMap *env, const char *name, size_t nameLength, const char *value) {
    char *key = zun_strndup(name, nameLength);
    // A name already present leaves copy null, so the new key is freed and false returned. Once
    // put succeeds, the map holds both blocks.
    char *copy = key && !env->contains(key) ? zun_strdup(value) : nullptr;
    if (copy && env->put(key, copy)) return true;
    zun_free(key);
    zun_free(copy);
    return false;
}

// One pass over the local map: instance values when index is given, else
// defaults.  Names are copied only for the entries taken.
int collectInstanceVariables(HashMap *local, const char *prefix, const char *index, HashMap *env) {
    size_t prefixLength = strlen(prefix);
    int added = 0;
    HashMapIterator it = local->iterator();
    while (it.hasNext()) {
        it.next();
        const char *key = it.getKey();
        // Names equal to the prefix are skipped too, which guarantees splitName at least one
        // character. With prefix "PC_TYPE_" and index "2", the key "PC_TYPE_HOST_2" is taken as
        // HOST.
        if (strlen(key) <= prefixLength || strncmp(key, prefix, prefixLength) != 0) continue;
        SplitName split = splitName(key + prefixLength);
        bool wanted = index ? strcmp(split.suffix, index) == 0 : isDefaultsSuffix(split.suffix);
        if (wanted && addToEnv(env, key + prefixLength, split.nameLength,
                               static_cast<const char *>(it.getData())))
            ++added;
    }
    return added;
}

}  // namespace

// Returns a new map of copied names and values, to be released with freeSubnodeInstanceEnv, or
// null when the map cannot be created. An unknown key still gets the type's defaults, and in
// environment mode the map comes back empty.
HashMap *getSubnodeInstanceEnv(const char *subnodeKey, const char *subnodeType) {
    TRACE_FUNCTION("getSubnodeInstanceEnv");
    configMap.lock();
    const char *pc = configMap.productCode();
    // The empty last part makes the prefix end in "_", so type "NODE" does not also match names of
    // type "NODES".
    char *prefix = zconfig::configJoinName({pc, subnodeType, ""});
    char *index = configMap.getSubnodeIndex(pc, subnodeKey, subnodeType);
    HashMap *env = ZUN::create<HashMap>();
    int instanceCount = 0;
    int defaultCount = 0;
    // In environment mode the environment is not scanned.
    if (env && prefix && configMap.usingLocalMap()) {
        // Instance values must go in before the defaults: addToEnv keeps the first entry of a
        // name, so the later pass only fills in what the instance lacks.
        if (index) instanceCount = collectInstanceVariables(configMap.localMap, prefix, index, env);
        defaultCount = collectInstanceVariables(configMap.localMap, prefix, nullptr, env);
    }
    zun_free(index);
    zun_free(prefix);
    // The product code is borrowed from the configuration, so it is traced before the lock is
    // released.
    TRACE_DETAIL_MSG("Found %d+%d variables for subnode %s:%s:%s", instanceCount, defaultCount,
                     pc, ztrace::traceText(subnodeKey),
                     ztrace::traceText(subnodeType));
    configMap.unlock();
    TRACE_RETURN(env);
}

void freeSubnodeInstanceEnv(HashMap *env) {
    TRACE_FUNCTION("freeSubnodeInstanceEnv");
    if (!env) TRACE_RETURN_VOID();
    // The entries are copies made by addToEnv, so they are handled while the map still exists to
    // reach them.
    env->foreach(hashMapFreeKeyData, nullptr);
    ZUN::destroy(env);
}

// Returns an array of copied keys, and their number in count when that is given. The array is
// packed: keys at indices 1 and 3 land in positions 0 and 1, so a position does not tell the
// instance index.
char **getSubnodeKeys(const char *subnodeType, int *count) {
    TRACE_FUNCTION("getSubnodeKeys");
    const char *type = ztrace::traceText(subnodeType);
    int found = 0;
    char **keys = nullptr;
    configMap.lock();
    if (count) *count = 0;
    int highest = configMap.getHighestSubnodeIndex(subnodeType);
    // Guards the array size in bytes. With 32-bit sizes and four-byte pointers the limit is
    // 1073741823 entries, which an int count can exceed.
    if (highest > 0 && static_cast<size_t>(highest) > SIZE_MAX / sizeof(char *)) {
        TRACE_ERROR_MSG("Count %d of subnode type %s does not fit a key array, no instances",
                        highest, type);
        highest = 0;
    }
    if (highest > 0)
        keys = static_cast<char **>(zun_calloc(static_cast<size_t>(highest), sizeof(char *)));
    if (!keys) {
        // Without instances, or when the array cannot be allocated, the caller still gets a block
        // to release. It is too small for a pointer, so count, which stays 0, must be checked
        // before reading.
        keys = static_cast<char **>(zun_malloc(1));
        TRACE_DETAIL_MSG("Found no subnode instances of type %s", type);
    } else {
        struct Collect {
            char **keys;
            int *found;
        } collect = {keys, &found};
        // Each index up to highest is visited at most once, so found cannot outgrow the array. The
        // lambda captures nothing, as a plain function pointer requires, and reaches its state
        // through user.
        configMap.walkSubnodeKeys(configMap.productCode(), subnodeType, highest,
                                  [](const char *key, int, void *user) {
                                      Collect *c = static_cast<Collect *>(user);
                                      char *copy = zun_strdup(key);
                                      // The position advances only for a copy that was made, so a
                                      // failed one shortens the result and leaves no gap.
                                      if (copy) c->keys[(*c->found)++] = copy;
                                      return false;
                                  },
                                  &collect);
        if (count) *count = found;
        TRACE_DETAIL_MSG("Found %d subnode instances of type %s", found, type);
    }
    configMap.unlock();
    TRACE_RETURN(keys);
}

// The value belongs to the map and must not be used after the map is freed.
const char *getSubnodeInstanceEnvValue(const HashMap *env, const char *name) {
    if (!env || !name) return nullptr;
    return static_cast<const char *>(env->get(name));
}

int walkSubnodeInstanceEnv(const HashMap *env,
                           int (*visit)(const char *name, const char *value, void *user),
                           void *user) {
    if (!env) return 0;
    int calls = 0;
    HashMapIterator it = env->iterator();
    while (it.hasNext()) {
        it.next();
        ++calls;
        // A nonzero result ends the walk, and that call is counted: stopping at the second of
        // three entries returns 2. With a null visit the result is the number of entries.
        if (visit && visit(it.getKey(), static_cast<const char *>(it.getData()), user)) break;
    }
    return calls;
}
