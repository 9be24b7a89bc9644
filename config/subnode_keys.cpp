// Subnode keys and indices, and the resolution of one subnode property:
// instance value, then the type's default, then the plain property.
#include <stdio.h>
#include <string.h>

#include "config/config_map.h"
#include "config/config_names.h"
#include "util/mem.h"
#include "util/trace.h"

// format holds two "%s" and one "%d"; room for any int.
static char *formatVarName(const char *format, const char *productCode, const char *subnodeType,
                           int index) {
    const char *pc = productCode ? productCode : "";
    const char *type = subnodeType ? subnodeType : "";
    size_t size = strlen(format) + strlen(pc) + strlen(type) + 12;
    char *name = static_cast<char *>(zun_malloc(size));
    if (name) snprintf(name, size, format, pc, type, index);
    return name;
}

char *ConfigMap::mallocSubnodeKeyVarName(const char *productCode, const char *subnodeType,
                                         int index) {
    return formatVarName("%s_%s_IDLABEL_%d", productCode, subnodeType, index);
}

char *ConfigMap::mallocSectionIDVarName(const char *productCode, const char *subnodeType,
                                        int index) {
    return formatVarName("%s_%s_SECTIONID_%d", productCode, subnodeType, index);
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
    // Counted past the last index without overflow, even for a count of INT_MAX.
    for (int i = 0; key && i < highest && !result;) {
        const char *candidate = getSubnodeKey(productCode, subnodeType, ++i);
        if (candidate && strcmp(candidate, key) == 0) result = zconfig::configIndexText(i);
    }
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
