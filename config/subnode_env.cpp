// Whole-instance views of a subnode type: the variable set of one instance
// and the keys of all instances.
#include <stdint.h>
#include <string.h>

#include "config/config_lookup.h"
#include "config/config_map.h"
#include "config/config_names.h"
#include "config/map_alloc.h"
#include "util/mem.h"
#include "util/trace.h"

namespace {

// A local-map name without its "PC_TYPE_" prefix, split at the last "_"
// that is not its final character; without one, name and suffix are both
// the whole rest.
struct SplitName {
    char *name;  // a copy
    const char *suffix;
};

bool splitName(const char *rest, SplitName *out) {
    size_t length = strlen(rest);
    size_t separator = length;
    for (size_t i = length - 1; i-- > 0;)
        if (rest[i] == '_') {
            separator = i;
            break;
        }
    if (separator == length) {
        out->name = zun_strdup(rest);
        out->suffix = rest;
    } else {
        out->name = zun_strndup(rest, separator);
        out->suffix = rest + separator + 1;
    }
    return out->name != nullptr;
}

// A defaults suffix matches "DEFAULT" over its own length, up to seven.
bool isDefaultsSuffix(const char *suffix) {
    static const char kDefault[] = "DEFAULT";
    size_t n = strlen(suffix);
    if (n > sizeof kDefault - 1) n = sizeof kDefault - 1;
    return strncmp(suffix, kDefault, n) == 0;
}

// Takes name; the first entry of a name stays.
bool addToEnv(HashMap *env, char *name, const char *value) {
    char *copy = env->contains(name) ? nullptr : zun_strdup(value);
    if (copy && env->put(name, copy)) return true;
    zun_free(name);
    zun_free(copy);
    return false;
}

// One pass over the local map: instance values when index is given, else
// defaults that the environment does not have yet.
int collectInstanceVariables(HashMap *local, const char *prefix, const char *index, HashMap *env) {
    size_t prefixLength = strlen(prefix);
    int added = 0;
    HashMapIterator it = local->iterator();
    while (it.hasNext()) {
        it.next();
        const char *key = it.getKey();
        if (strlen(key) <= prefixLength || strncmp(key, prefix, prefixLength) != 0) continue;
        SplitName split;
        if (!splitName(key + prefixLength, &split)) continue;
        bool wanted = index ? strcmp(split.suffix, index) == 0
                            : isDefaultsSuffix(split.suffix) && !env->contains(split.name);
        if (wanted && addToEnv(env, split.name, static_cast<const char *>(it.getData())))
            ++added;
        else if (!wanted)
            zun_free(split.name);
    }
    return added;
}

}  // namespace

HashMap *getSubnodeInstanceEnv(const char *subnodeKey, const char *subnodeType) {
    TRACE_FUNCTION("getSubnodeInstanceEnv");
    configMap.lock();
    const char *pc = configMap.productCode();
    char *prefix = configJoinName({pc, subnodeType, ""});
    char *index = configMap.getSubnodeIndex(pc, subnodeKey, subnodeType);
    HashMap *env = newConfigHashMap();
    int instanceCount = 0;
    int defaultCount = 0;
    // In environment mode the environment is not scanned.
    if (env && prefix && configMap.usingLocalMap()) {
        if (index) instanceCount = collectInstanceVariables(configMap.localMap, prefix, index, env);
        defaultCount = collectInstanceVariables(configMap.localMap, prefix, nullptr, env);
    }
    zun_free(index);
    zun_free(prefix);
    TRACE_DETAIL_MSG("Found %d+%d variables for subnode %s:%s:%s", instanceCount, defaultCount,
                     pc, zun::traceText(subnodeKey),
                     zun::traceText(subnodeType));
    configMap.unlock();
    TRACE_RETURN(env);
}

void freeSubnodeInstanceEnv(HashMap *env) {
    TRACE_FUNCTION("freeSubnodeInstanceEnv");
    if (!env) TRACE_RETURN_VOID();
    env->foreach(hashMapFreeKeyData, nullptr);
    deleteConfigHashMap(env);
}

char **getSubnodeKeys(const char *subnodeType, int *count) {
    TRACE_FUNCTION("getSubnodeKeys");
    const char *type = zun::traceText(subnodeType);
    int found = 0;
    char **keys = nullptr;
    configMap.lock();
    if (count) *count = 0;
    int highest = configMap.getHighestSubnodeIndex(subnodeType);
    if (highest > 0 && static_cast<size_t>(highest) > SIZE_MAX / sizeof(char *)) {
        TRACE_ERROR_MSG("Count %d of subnode type %s does not fit a key array, no instances",
                        highest, type);
        highest = 0;
    }
    if (highest > 0)
        keys = static_cast<char **>(zun_calloc(static_cast<size_t>(highest), sizeof(char *)));
    if (!keys) {
        keys = static_cast<char **>(zun_malloc(1));
        TRACE_DETAIL_MSG("Found no subnode instances of type %s", type);
    } else {
        const char *pc = configMap.productCode();
        for (int i = 1; i <= highest; ++i) {
            const char *key = configMap.getSubnodeKey(pc, subnodeType, i);
            char *copy = key ? zun_strdup(key) : nullptr;
            if (copy) keys[found++] = copy;
        }
        if (count) *count = found;
        TRACE_DETAIL_MSG("Found %d subnode instances of type %s", found, type);
    }
    configMap.unlock();
    TRACE_RETURN(keys);
}
