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

// The instances holding each key of one subnode type, in ascending index
// order: built once from the local map's key properties and kept current by
// every write of the map after that (noteLocalWrite), so that a lookup
// after a write costs what any other does.  It holds every key property of
// the type, whatever the count, and lookups pass over indices above it, as
// the walk does.  Keys are copies: a write may free the map's own text.
namespace {

struct Holders {
    int count;
    int capacity;
    int index[1];  // ascending; capacity entries allocated
};

Holders *newHolders(int capacity) {
    size_t size = sizeof(Holders) + sizeof(int) * static_cast<size_t>(capacity - 1);
    Holders *h = static_cast<Holders *>(zun_malloc(size));
    if (h) {
        h->count = 0;
        h->capacity = capacity;
    }
    return h;
}

void freeHolder(const char *key, void *holders, void *) {
    zun_free(const_cast<char *>(key));
    zun_free(holders);
}

}  // namespace

struct SubnodeKeyIndex {
    HashMap holders{64};  // key copy -> Holders
    char *productCode = nullptr;
    char *subnodeType = nullptr;
    char *prefix = nullptr;  // PC_TYPE_IDLABEL_
    size_t prefixLength = 0;
    unsigned long writes = 0;  // the map's write count it is current with
    bool valid = false;

    ~SubnodeKeyIndex() { reset(); }
    void reset() {
        holders.foreach(freeHolder, nullptr);
        holders.clear();
        zun_free(productCode);
        zun_free(subnodeType);
        zun_free(prefix);
        productCode = subnodeType = prefix = nullptr;
        valid = false;
    }

    // The instance whose key property name is, or 0: exactly the names the
    // walk reads, the prefix and an index from 1 in plain decimal.
    int instanceOf(const char *name) const {
        if (!name || strncmp(name, prefix, prefixLength) != 0) return 0;
        const char *digits = name + prefixLength;
        if (*digits < '1' || *digits > '9') return 0;
        int64_t n = 0;
        for (const char *d = digits; *d; ++d) {
            if (*d < '0' || *d > '9') return 0;
            n = n * 10 + (*d - '0');
            if (n > INT32_MAX) return 0;
        }
        return static_cast<int>(n);
    }

    bool learn(const char *key, int n) {
        if (!key || !*key) return true;  // an empty key is no key
        Holders *h = static_cast<Holders *>(holders.get(key));
        if (!h) {
            char *copy = zun_strdup(key);
            h = newHolders(1);
            if (!copy || !h || !holders.put(copy, h)) {
                zun_free(copy);
                zun_free(h);
                return false;
            }
        } else if (h->count == h->capacity) {
            Holders *grown = newHolders(2 * h->capacity);
            if (!grown) return false;
            grown->count = h->count;
            memcpy(grown->index, h->index, sizeof(int) * static_cast<size_t>(h->count));
            zun_free(h);
            holders.put(key, grown);  // the entry exists: no allocation
            h = grown;
        }
        int at = h->count;
        while (at > 0 && h->index[at - 1] > n) {
            h->index[at] = h->index[at - 1];
            --at;
        }
        h->index[at] = n;
        ++h->count;
        return true;
    }

    void forget(const char *key, int n) {
        if (!key || !*key) return;
        Holders *h = static_cast<Holders *>(holders.get(key));
        if (!h) return;
        int at = 0;
        while (at < h->count && h->index[at] != n) ++at;
        if (at == h->count) return;
        memmove(h->index + at, h->index + at + 1, sizeof(int) * static_cast<size_t>(h->count - at - 1));
        if (--h->count > 0) return;
        const char *stored = nullptr;
        holders.remove(key, &stored);
        freeHolder(stored, h, nullptr);
    }

    // The lowest instance up to highest holding key, or 0.
    int lowest(const char *key, int highest) const {
        const Holders *h = static_cast<const Holders *>(holders.get(key));
        return h && h->index[0] <= highest ? h->index[0] : 0;
    }
};

void ConfigMap::freeKeyIndex() {
    ZUN::destroy(keyIndex);
    keyIndex = nullptr;
}

bool ConfigMap::keyIndexFits(const char *productCode, const char *subnodeType) const {
    return keyIndex && keyIndex->valid && keyIndex->writes == localWrites &&
           strcmp(keyIndex->productCode, productCode) == 0 &&
           strcmp(keyIndex->subnodeType, subnodeType) == 0;
}

bool ConfigMap::buildKeyIndex(const char *productCode, const char *subnodeType) {
    if (!keyIndex && !(keyIndex = ZUN::create<SubnodeKeyIndex>())) return false;
    SubnodeKeyIndex &index = *keyIndex;
    index.reset();
    index.productCode = zun_strdup(productCode);
    index.subnodeType = zun_strdup(subnodeType);
    index.prefix = zconfig::configJoinName({productCode, subnodeType, "IDLABEL", ""});
    if (!index.productCode || !index.subnodeType || !index.prefix) return false;
    index.prefixLength = strlen(index.prefix);
    HashMapIterator it = localMap->iterator();
    while (it.hasNext()) {
        it.next();
        int n = index.instanceOf(it.getKey());
        if (n > 0 && !index.learn(static_cast<const char *>(it.getData()), n)) return false;
    }
    index.writes = localWrites;
    index.valid = true;
    return true;
}

void ConfigMap::noteLocalWrite(const char *name, const char *removed, const char *added) {
    pthread_mutex_lock(&keyIndexLock);
    SubnodeKeyIndex *index = keyIndex;
    // An index that missed a write stays stale until it is built again.
    if (index && index->valid && index->writes + 1 == localWrites) {
        int n = index->instanceOf(name);
        if (n > 0) {
            index->forget(removed, n);
            if (!index->learn(added, n)) index->valid = false;
        }
        index->writes = localWrites;
    }
    pthread_mutex_unlock(&keyIndexLock);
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
        if (keyIndexFits(productCode, subnodeType) || buildKeyIndex(productCode, subnodeType))
            found = keyIndex->lowest(key, highest);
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
