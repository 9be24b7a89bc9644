// Subnode keys and indices, and the resolution of one subnode property:
// instance value, then the type's default, then the plain property.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "config/config_map.h"
#include "config/config_names.h"
#include "util/mem.h"
#include "util/trace.h"

// PC_TYPE_PART_INDEX, built as every property name is.
static char *instanceVarName(const char *productCode, const char *subnodeType, const char *part,
                             int index) {
    char digits[16];
    snprintf(digits, sizeof digits, "%d", index);
    return zconfig::configJoinName({productCode ? productCode : "", subnodeType, part, digits});
}

char *ConfigMap::mallocSubnodeKeyVarName(const char *productCode, const char *subnodeType,
                                         int index) {
    return instanceVarName(productCode, subnodeType, "IDLABEL", index);
}

char *ConfigMap::mallocSectionIDVarName(const char *productCode, const char *subnodeType,
                                        int index) {
    return instanceVarName(productCode, subnodeType, "SECTIONID", index);
}

const char *ConfigMap::getSubnodeKey(const char *productCode, const char *subnodeType, int index) {
    TRACE_FUNCTION("ConfigMap::getSubnodeKey");
    TRACE_DETAIL_MSG(CONFIG_SUBNODE_KEY_LOOKUP_FORMAT, productCode ? productCode : "",
                     ztrace::traceText(subnodeType), index);
    char *name = mallocSubnodeKeyVarName(productCode, subnodeType, index);
    const char *key = get(name);
    zun_free(name);
    if (key && !*key) key = nullptr;
    TRACE_RETURN(key);
}

int ConfigMap::walkSubnodeKeys(const char *productCode, const char *subnodeType, int highest,
                               bool (*visit)(const char *key, int index, void *user),
                               void *user) {
    // Counted past the last index without overflow, even for a count of INT_MAX.
    for (int i = 0; i < highest;) {
        const char *key = getSubnodeKey(productCode, subnodeType, ++i);
        if (key && visit(key, i, user)) return i;
    }
    return 0;
}

// The lowest index of each key of one subnode type, built by one walk and
// good until the local map is written again.  The key texts are the local
// map's own: any write, which might free one, makes the index stale first.
struct SubnodeKeyIndex {
    HashMap lowest{64};  // key -> index
    char *productCode = nullptr;
    char *subnodeType = nullptr;
    int highest = 0;
    unsigned long writes = 0;
    bool valid = false;
    ~SubnodeKeyIndex() {
        zun_free(productCode);
        zun_free(subnodeType);
    }
};

void ConfigMap::freeKeyIndex() {
    ZUN::destroy(keyIndex);
    keyIndex = nullptr;
}

bool ConfigMap::keyIndexFits(const char *productCode, const char *subnodeType, int highest) const {
    return keyIndex && keyIndex->valid && keyIndex->writes == localWrites &&
           keyIndex->highest == highest && strcmp(keyIndex->productCode, productCode) == 0 &&
           strcmp(keyIndex->subnodeType, subnodeType) == 0;
}

bool ConfigMap::buildKeyIndex(const char *productCode, const char *subnodeType, int highest) {
    if (!keyIndex && !(keyIndex = ZUN::create<SubnodeKeyIndex>())) return false;
    SubnodeKeyIndex &index = *keyIndex;
    index.valid = false;
    index.lowest.clear();
    zun_free(index.productCode);
    zun_free(index.subnodeType);
    index.productCode = zun_strdup(productCode);
    index.subnodeType = zun_strdup(subnodeType);
    if (!index.productCode || !index.subnodeType) return false;
    bool complete = true;
    struct Build {
        HashMap *lowest;
        bool *complete;
    } build = {&index.lowest, &complete};
    walkSubnodeKeys(productCode, subnodeType, highest, [](const char *key, int i, void *user) {
        Build *b = static_cast<Build *>(user);
        if (b->lowest->contains(key)) return false;  // a lower index has it
        if (b->lowest->put(key, reinterpret_cast<void *>(static_cast<intptr_t>(i)))) return false;
        *b->complete = false;
        return true;
    }, &build);
    index.highest = highest;
    index.writes = localWrites;
    index.valid = complete;
    return complete;
}

int ConfigMap::findSubnodeIndex(const char *productCode, const char *subnodeType, int highest,
                                const char *key) {
    // The index is read only where the walk would trace nothing: with flow
    // or detail on, each key lookup stays visible in the trace.
    const int walkTraces = TRACE_FLOW | TRACE_DETAIL;
    bool quiet = usingLocalMap() && productCode && subnodeType &&
                 !(TRACE_LEVEL_OF("ConfigMap::getSubnodeKey") & walkTraces) &&
                 !(TRACE_LEVEL_OF("ConfigMap::get") & walkTraces);
    if (quiet) {
        pthread_mutex_lock(&keyIndexLock);
        int found = -1;
        if (keyIndexFits(productCode, subnodeType, highest) ||
            buildKeyIndex(productCode, subnodeType, highest))
            found = static_cast<int>(reinterpret_cast<intptr_t>(keyIndex->lowest.get(key)));
        pthread_mutex_unlock(&keyIndexLock);
        if (found >= 0) return found;
    }
    return walkSubnodeKeys(productCode, subnodeType, highest,
                           [](const char *candidate, int, void *wanted) {
                               return strcmp(candidate, static_cast<const char *>(wanted)) == 0;
                           },
                           const_cast<char *>(key));
}

char *ConfigMap::getSubnodeIndex(const char *productCode, const char *subnodeKey,
                                 const char *subnodeType) {
    TRACE_FUNCTION("ConfigMap::getSubnodeIndex");
    char *result = nullptr;
    // A section id as written filters to its key.
    char *key = zconfig::validCharFilter(subnodeKey);
    int highest = getHighestSubnodeIndex(subnodeType);
    if (highest == -1) {
        zun_free(key);
        TRACE_RETURN(result);
    }
    int found = key ? findSubnodeIndex(productCode, subnodeType, highest, key) : 0;
    if (found > 0) result = zconfig::configIndexText(found);
    TRACE_DETAIL_MSG("Returning index = %s for subnode key %s", ztrace::traceText(result),
                     ztrace::traceText(key));
    zun_free(key);
    TRACE_RETURN(result);
}

// Empty instance and default values are passed over; an empty plain value is
// returned.
const char *ConfigMap::getSubnodeConfigurationVariable(const char *productCode,
                                                       const char *subnodeType,
                                                       const char *propertyName,
                                                       const char *index) {
    TRACE_FUNCTION("getSubnodeConfigurationVariableInternal");
    const char *property = ztrace::traceText(propertyName);
    const char *candidates[2] = {index, zconfig::kConfigDefaultPart};
    for (const char *last : candidates) {
        char *name = zconfig::configJoinName({productCode, subnodeType, propertyName, last});
        const char *value = get(name);
        if (value && *value) {
            TRACE_DETAIL_MSG("found variable %s from property %s=%s", property, name,
                             getTraceableValue(name, value));
            zun_free(name);
            TRACE_RETURN(value);
        }
        zun_free(name);
    }
    const char *value = get(propertyName);
    if (value)
        TRACE_DETAIL_MSG("found variable %s from property %s=%s", property, property,
                         getTraceableValue(propertyName, value));
    else
        TRACE_DETAIL_MSG("did not find variable %s", property);
    TRACE_RETURN(value);
}
