// Lookups of plain and subnode properties, and loading agent variables.
#include "zun/config_lookup.h"

#include "config/config_map.h"
#include "config/config_names.h"
#include "util/mem.h"
#include "util/trace.h"

// Passes null through as null, so a missing value stays distinguishable from an empty one.
// Anything else becomes a separate string that its holder releases with zun_free.
static char *copyOf(const char *value) { return value ? zun_strdup(value) : nullptr; }

// Methods only: the locked lookup runs it under the mutex.
static const char *resolveSubnodeProperty(const char *propertyName, const char *subnodeType,
                                          const char *subnodeKey) {
    const char *pc = configMap.productCode();
    // A key without an instance leaves a null index: default or plain value.
    char *index = configMap.getSubnodeIndex(pc, subnodeKey, subnodeType);
    // The key has now been turned into an index, and the same product code serves both steps, so
    // index and value are looked up under one product.
    const char *value =
        configMap.getSubnodeConfigurationVariable(pc, subnodeType, propertyName, index);
    // The index belongs to this function and is released only after the lookup that reads it. The
    // value is left alone because it goes back to the caller uncopied.
    zun_free(index);
    return value;
}

// Takes no lock and makes no copy: the caller receives the map's own pointer and must not free it.
// getConfigurationProperty is the locked, copying counterpart.
const char *getConfigurationPropertyInternal(const char *name) { return configMap.get(name); }

const char *cp_GetConfigurationProperty(const char *name) {
    TRACE_FUNCTION("cp_GetConfigurationProperty");
    TRACE_RETURN(getConfigurationPropertyInternal(name));
}

const char *getSubnodeConfigurationPropertyInternal(const char *propertyName,
                                                    const char *subnodeType,
                                                    const char *subnodeKey) {
    TRACE_FUNCTION("getSubnodeConfigurationPropertyInternal");
    TRACE_RETURN(resolveSubnodeProperty(propertyName, subnodeType, subnodeKey));
}

const char *cp_GetSubnodeConfigurationProperty(const char *propertyName, const char *subnodeType,
                                               const char *subnodeKey) {
    TRACE_FUNCTION("cp_GetSubnodeConfigurationProperty");
    TRACE_RETURN(getSubnodeConfigurationPropertyInternal(propertyName, subnodeType, subnodeKey));
}

// Copies while the lock is held, so the caller's string does not depend on later changes to the
// map. The caller owns the result, which is null when the property is not found.
char *getConfigurationProperty(const char *name) {
    TRACE_FUNCTION("getConfigurationProperty");
    configMap.lock();
    char *value = copyOf(configMap.get(name));
    configMap.unlock();
    if (!value) TRACE_ERROR_MSG("Configuration property %s not found", ztrace::traceText(name));
    TRACE_RETURN(value);
}

char *getSubnodeKey(const char *productCode, const char *subnodeType, int index) {
    TRACE_FUNCTION("getSubnodeKey");
    const char *type = ztrace::traceText(subnodeType);
    // The empty text replaces a null product code in the trace only; the lookup below still
    // receives the original pointer.
    TRACE_DETAIL_MSG(CONFIG_SUBNODE_KEY_LOOKUP_FORMAT, productCode ? productCode : "", type,
                     index);
    configMap.lock();
    char *key = copyOf(configMap.getSubnodeKey(productCode, subnodeType, index));
    configMap.unlock();
    if (!key)
        TRACE_ERROR_MSG("subnode key for subnode type %s not found", type);
    else
        TRACE_DETAIL_MSG("Found subnode key %s for type %s, index = %d", key, type, index);
    TRACE_RETURN(key);
}

char *getSubnodeIndex(const char *productCode, const char *subnodeKey, const char *subnodeType) {
    TRACE_FUNCTION("getSubnodeIndex");
    configMap.lock();
    // Not passed through copyOf, unlike the other locked lookups: the map already hands over a
    // string the caller must free, and a second copy would leak the first.
    char *index = configMap.getSubnodeIndex(productCode, subnodeKey, subnodeType);
    configMap.unlock();
    TRACE_RETURN(index);
}

char *getSubnodeConfigurationVariable(const char *productCode, const char *subnodeType,
                                      const char *propertyName, const char *index) {
    TRACE_FUNCTION("getSubnodeConfigurationVariable");
    configMap.lock();
    char *value = copyOf(
        configMap.getSubnodeConfigurationVariable(productCode, subnodeType, propertyName, index));
    configMap.unlock();
    TRACE_RETURN(value);
}

// One lock spans product code, index and value, so another thread using the lock cannot change the
// map between the steps. The copy is also finished before unlocking.
char *getSubnodeConfigurationProperty(const char *propertyName, const char *subnodeType,
                                      const char *subnodeKey) {
    TRACE_FUNCTION("getSubnodeConfigurationProperty");
    configMap.lock();
    char *value = copyOf(resolveSubnodeProperty(propertyName, subnodeType, subnodeKey));
    configMap.unlock();
    TRACE_RETURN(value);
}

void loadAgentEnvironmentVariable(const char *name) {
    TRACE_FUNCTION("loadAgentEnvironmentVariable");
    // Copied at once: the framework's text need not survive its next lookup.
    char *value = name ? copyOf(BASE_GetEnv(name, nullptr)) : nullptr;
    // A null name and an unset variable both end here, before the map is touched and with nothing
    // to free.
    if (!value) {
        TRACE_ERROR_MSG("Could not find any value for the variable %s\n", ztrace::traceText(name));
        TRACE_RETURN_VOID();
    }
    // The mask comes along, or the value would show in traces once the map
    // stops reading the environment.
    char *maskName = zconfig::configMaskName(name);
    char *mask = maskName ? copyOf(BASE_GetEnv(maskName, nullptr)) : nullptr;
    configMap.lock();
    configMap.setEnvProperty(name, value, true, false);
    // Stored under the same lock as the value, so a locked reader cannot find the value without
    // its mask. A non-null mask implies a non-null maskName.
    if (mask) configMap.setEnvProperty(maskName, mask, true, false);
    configMap.unlock();
    zun_free(value);
    zun_free(maskName);
    zun_free(mask);
}
