// The configuration map's store: modes, reads, writes and masks.
#include "config/config_map.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "config/config_names.h"
#include "util/mem.h"
#include "util/trace.h"

static const char kMapName[] = "configuration property map";
static const char kMaskText[] = "xxx";

ConfigMap::ConfigMap()
    : localMap(nullptr), productCodeVariable("ZUN_PRODUCT_CODE"), localWrites(0),
      keyIndex(nullptr) {
    TRACE_FUNCTION("ConfigMap::ConfigMap");
    pthread_mutex_init(&mutex, nullptr);
    pthread_mutex_init(&keyIndexLock, nullptr);
}

ConfigMap::~ConfigMap() {
    TRACE_FUNCTION("ConfigMap::~ConfigMap");
    pthread_mutex_destroy(&mutex);
    freeKeyIndex();
    pthread_mutex_destroy(&keyIndexLock);
    if (localMap) {
        localMap->foreach(hashMapFreeKeyData, nullptr);
        ZUN::destroy(localMap);
        localMap = nullptr;
    }
}

void ConfigMap::lock() {
    TRACE_FUNCTION("ConfigMap::lock");
    pthread_mutex_lock(&mutex);
}

void ConfigMap::unlock() {
    TRACE_FUNCTION("ConfigMap::unlock");
    pthread_mutex_unlock(&mutex);
}

void ConfigMap::initializeLocalMap() {
    TRACE_FUNCTION("ConfigMap::initializeLocalMap");
    if (!localMap) localMap = ZUN::create<HashMap>();
}

const char *ConfigMap::get(const char *name) {
    TRACE_FUNCTION("ConfigMap::get");
    const char *value = nullptr;
    if (!name) TRACE_RETURN(value);
    if (localMap) {
        // The environment is not consulted in this mode, even for a miss.
        value = static_cast<const char *>(localMap->get(name));
        if (value)
            TRACE_DETAIL_MSG("found property %s=%s in the %s", name,
                             getTraceableValue(name, value), kMapName);
        else
            TRACE_DETAIL_MSG("%s not found in the %s", name, kMapName);
        TRACE_RETURN(value);
    }
    value = getenv(name);
    TRACE_RETURN(value);
}

const char *ConfigMap::getTraceableValue(const char *name, const char *value) {
    if (!name) return value;
    char *maskName = zconfig::configMaskName(name);
    // Without the name we cannot tell whether the value is a secret.
    if (!maskName) return kMaskText;
    const char *mask = get(maskName);
    // A mask that was never loaded into the local map still hides its value.
    if (!mask && localMap) mask = getenv(maskName);
    zun_free(maskName);
    return mask ? mask : value;
}

void ConfigMap::setTraceableValue(const char *name, bool toLocalMap) {
    char *maskName = zconfig::configMaskName(name);
    if (!maskName) return;
    setEnvProperty(maskName, kMaskText, toLocalMap, false);
    zun_free(maskName);
}

void ConfigMap::put(const char *name, const char *value) {
    if (!localMap || !name || !value) return;
    // Copy first: name or value may be borrowed from the entry being replaced.
    char *newName = zun_strdup(name);
    char *newValue = zun_strdup(value);
    if (!newName || !newValue) {
        zun_free(newName);
        zun_free(newValue);
        return;
    }
    remove(name);
    ++localWrites;
    bool stored = localMap->put(newName, newValue);
    noteLocalWrite(newName, nullptr, stored ? newValue : nullptr);
    if (!stored) {
        zun_free(newName);
        zun_free(newValue);
    }
}

void ConfigMap::remove(const char *name) {
    if (!localMap || !name) return;
    ++localWrites;
    const char *storedName = nullptr;
    void *storedValue = localMap->remove(name, &storedName);
    noteLocalWrite(name, static_cast<const char *>(storedValue), nullptr);
    zun_free(const_cast<char *>(storedName));
    zun_free(storedValue);
}

void ConfigMap::setConfigurationProperty(const char *name, const char *value) {
    TRACE_FUNCTION("ConfigMap::setConfigurationProperty");
    initializeLocalMap();
    put(name, value);
}

// "NAME=VALUE" in a fresh block, for the environment to keep.
static char *assignmentText(const char *name, const char *value) {
    size_t size = strlen(name) + strlen(value) + 2;
    char *text = static_cast<char *>(zun_malloc(size));
    if (text) snprintf(text, size, "%s=%s", name, value);
    return text;
}

void ConfigMap::setEnvProperty(const char *name, const char *value, bool toLocalMap,
                               bool maskInTrace) {
    TRACE_FUNCTION("ConfigMap::setEnvProperty");
    if (!name) TRACE_RETURN_VOID();
    // Our own copy of the name: the caller's may be the stored name that the
    // local-map write releases.
    char *ownName = zun_strdup(name);
    if (!ownName) TRACE_RETURN_VOID();
    if (!value) {
        TRACE_MSG("Eventually remove %s, but for now leave it alone", ownName);
    } else {
        TRACE_MSG("Setting config value for property: %s\n", ownName);
        // Built before the local write, which may release a borrowed value.
        char *assignment = assignmentText(ownName, value);
        if (toLocalMap) setConfigurationProperty(ownName, value);
        // The environment keeps the text for good once it has taken it.
        if (assignment && BASE_PutEnv(assignment) == 0)
            zun_give_away(assignment);
        else
            zun_free(assignment);
    }
    if (maskInTrace) setTraceableValue(ownName, true);
    zun_free(ownName);
}

void ConfigMap::trace() {
    TRACE_FUNCTION("ConfigMap::trace");
    if (!localMap) TRACE_RETURN_VOID();
    HashMapIterator it = localMap->iterator();
    while (it.hasNext()) {
        it.next();
        const char *name = it.getKey();
        TRACE_MSG("%s=%s", name,
                  getTraceableValue(name, static_cast<const char *>(it.getData())));
    }
}

const char *ConfigMap::productCode() {
    const char *pc = get(productCodeVariable);
    return pc ? pc : "";
}
