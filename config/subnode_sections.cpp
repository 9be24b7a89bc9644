// Subnode sections: adding and removing instances, their counts and their
// properties.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "config/config_map.h"
#include "config/config_names.h"
#include "util/mem.h"
#include "util/number.h"
#include "util/trace.h"

// The count property holds the highest index handed out, not the number of instances left;
// removals do not lower it.
static const char kCountSuffix[] = "COUNT";

// A count as atoi reads it, but false when it does not fit an index count
// (negative, or beyond int).
static bool readCount(const char *text, int *count) {
    int value;
    // On failure count is left untouched, so the caller must choose its own fallback.
    if (!zun_read_int(text, &value) || value < 0) return false;
    *count = value;
    return true;
}

int ConfigMap::getHighestSubnodeIndex(const char *subnodeType) {
    TRACE_FUNCTION("ConfigMap::getHighestSubnodeIndex");
    // -1 means that the type has no count property, or that its name could not be built; callers
    // take it as an unknown type. An unusable count gives 0 instead: a known type without
    // instances.
    int count = -1;
    char *name = zconfig::configJoinName({productCode(), subnodeType, kCountSuffix});
    if (!name) TRACE_RETURN(count);
    const char *value = get(name);
    if (value && !readCount(value, &count)) {
        TRACE_ERROR_MSG("Count %s=%s is out of range, no instances", name,
                        getTraceableValue(name, value));
        count = 0;
    }
    zun_free(name);
    TRACE_RETURN(count);
}

void ConfigMap::setHighestSubnodeIndex(const char *subnodeType, int index) {
    TRACE_FUNCTION("setHighestSubnodeIndex");
    TRACE_DETAIL_MSG("Found repeatable section %s number %d", ztrace::traceText(subnodeType), index);
    char *name = zconfig::configJoinName({productCode(), subnodeType, kCountSuffix});
    char *value = zconfig::configIndexText(index);
    // Writing to the local map creates it if needed, and from then on get no longer consults the
    // environment.
    if (name && value) setEnvProperty(name, value, true, false);
    zun_free(name);
    zun_free(value);
}

// Returns the new instance's index, 0 for a defaults section, -1 for a type that has no subnodes,
// or -3 when the id is unusable or the indices are used up. With count 2, the id "web 1" becomes
// instance 3, with IDLABEL_3 "web1", SECTIONID_3 "web 1" and a count of 3. Adding the same id
// again takes another index, while lookups by key find the lowest.
int ConfigMap::addSection(const char *subnodeType, const char *sectionId) {
    TRACE_FUNCTION("ConfigMap::addSection");
    const char *type = ztrace::traceText(subnodeType);
    bool noId = !sectionId || !*sectionId;
    int n = getHighestSubnodeIndex(subnodeType);
    if (n == -1 && noId) {
        TRACE_DETAIL_MSG("Section %s does not appear to be a subnode section", type);
        TRACE_RETURN(-1);
    }
    if (n == -1) {
        n = 1;
        TRACE_DETAIL_MSG("Adding section %s ID %s with number 1 (new subnode type)", type,
                         sectionId);
    } else if (noId) {
        TRACE_DETAIL_MSG("Defaults section %s found", type);
        TRACE_RETURN(0);
    } else if (n == INT_MAX) {
        TRACE_ERROR_MSG("No index left for section %s ID %s, ignoring", type, sectionId);
        TRACE_RETURN(-3);
    } else {
        n = n + 1;
        TRACE_DETAIL_MSG("Adding section %s ID %s with number %d (new subnode)", type, sectionId,
                         n);
    }
    char *key = zconfig::validCharFilter(sectionId);
    // An id such as "::" filters to nothing, and getSubnodeKey treats an empty key as absent.
    // Rejecting it before any write leaves the count unchanged.
    if (!key || !*key) {
        TRACE_MSG("Invalid subnode id %s, ignoring", sectionId);
        zun_free(key);
        TRACE_RETURN(-3);
    }
    char *labelName = mallocSubnodeKeyVarName(productCode(), subnodeType, n);
    if (labelName) setEnvProperty(labelName, key, true, false);
    zun_free(labelName);
    // The original id is stored only when filtering changed it; otherwise getSectionID falls back
    // to the label.
    if (strcmp(key, sectionId) != 0) {
        char *sectionName = mallocSectionIDVarName(productCode(), subnodeType, n);
        if (sectionName) setEnvProperty(sectionName, sectionId, true, false);
        zun_free(sectionName);
    }
    zun_free(key);
    setHighestSubnodeIndex(subnodeType, n);
    TRACE_RETURN(n);
}

// Removes only the key and section id, and only from the local map; the instance's other
// properties are left to removeSubnodeProperties. The count stays, so other instances keep their
// indices: after removing 2 of 3, walks skip the gap and the next section gets 4.
void ConfigMap::removeSection(const char *subnodeType, const char *sectionId) {
    TRACE_FUNCTION("ConfigMap::removeSection");
    char *idx = getSubnodeIndex(productCode(), sectionId, subnodeType);
    if (!idx) TRACE_RETURN_VOID();
    int n = atoi(idx);
    zun_free(idx);
    char *labelName = mallocSubnodeKeyVarName(productCode(), subnodeType, n);
    remove(labelName);
    zun_free(labelName);
    char *sectionName = mallocSectionIDVarName(productCode(), subnodeType, n);
    remove(sectionName);
    zun_free(sectionName);
}

// The returned text is borrowed from the configuration, so a later write of the same property may
// free it.
const char *ConfigMap::getSectionID(const char *subnodeType, int index) {
    char *sectionName = mallocSectionIDVarName(productCode(), subnodeType, index);
    const char *id = get(sectionName);
    zun_free(sectionName);
    if (id) return id;
    char *labelName = mallocSubnodeKeyVarName(productCode(), subnodeType, index);
    id = get(labelName);
    zun_free(labelName);
    return id;
}

void ConfigMap::setSubnodeProperty(const char *subnodeType, int index, const char *propertyName,
                                   const char *value, bool maskInTrace) {
    TRACE_FUNCTION("ConfigMap::setSubnodeProperty");
    char *part = zconfig::configInstancePart(index);
    // A null part is checked first because configJoinName would accept it and build a name ending
    // in "_". Index 2 gives PC_TYPE_PROP_2, and index 0 gives PC_TYPE_PROP_DEFAULT.
    char *name = part ? zconfig::configJoinName({productCode(), subnodeType, propertyName, part}) : nullptr;
    if (name) setEnvProperty(name, value, true, maskInTrace);
    zun_free(part);
    zun_free(name);
}

static bool endsWith(const char *text, size_t length, const char *tail, size_t tailLength) {
    // The length test comes first, since it keeps the subtraction from wrapping and the comparison
    // inside the text.
    return length > tailLength && memcmp(text + length - tailLength, tail, tailLength) == 0;
}

void ConfigMap::removeSubnodeProperties(const char *subnodeType, int index) {
    TRACE_FUNCTION("ConfigMap::removeSubnodeProperties");
    if (!localMap) TRACE_RETURN_VOID();
    char *prefix = zconfig::configJoinName({productCode(), subnodeType, ""});
    char *part = zconfig::configInstancePart(index);
    // The null first part yields a leading "_", so the suffix for index 2 is "_2" and does not
    // match a name ending in "_12". The mask suffix is then "_2_ZUN_TRACE". The key and section id
    // properties end in the index as well, so they go too.
    char *suffix = part ? zconfig::configJoinName({nullptr, part}) : nullptr;
    char *maskSuffix = suffix ? zconfig::configMaskName(suffix) : nullptr;
    // Collected first, removed after the walk: removing invalidates it.
    const char **doomed = static_cast<const char **>(
        zun_malloc(sizeof(const char *) * static_cast<size_t>(localMap->size() + 1)));
    int count = 0;
    // A non-null maskSuffix implies that part and suffix were built, so those need no test of
    // their own.
    if (prefix && maskSuffix && doomed) {
        size_t prefixLength = strlen(prefix);
        size_t suffixLength = strlen(suffix);
        size_t maskSuffixLength = strlen(maskSuffix);
        HashMapIterator it = localMap->iterator();
        while (it.hasNext()) {
            it.next();
            const char *name = it.getKey();
            size_t length = strlen(name);
            if (length > prefixLength && strncmp(name, prefix, prefixLength) == 0 &&
                (endsWith(name, length, suffix, suffixLength) ||
                 endsWith(name, length, maskSuffix, maskSuffixLength)))
                doomed[count++] = name;
        }
    }
    // The collected names are the map's own keys. Each removal frees only its own entry's name, so
    // the remaining pointers stay valid.
    for (int i = 0; i < count; ++i) remove(doomed[i]);
    zun_free(doomed);
    zun_free(prefix);
    zun_free(part);
    zun_free(suffix);
    zun_free(maskSuffix);
}
