// ConfigMap: the process-wide store of the client library's configuration
// properties, and the one instance of it, configMap.
//
// Environment mode: no table of its own, lookups read the process
// environment.  The first write into the local map switches it, for good, to
// local-map mode, where lookups read only that table.  A property NAME whose
// companion NAME_ZUN_TRACE exists is masked: the companion's value is traced
// in place of NAME's.
//
// No method takes the mutex; callers sharing the map between threads hold
// lock() around each call or sequence (the locking lookups in
// config_lookup.h do).  The mutex is not recursive.
#ifndef ZUN_CONFIG_CONFIG_MAP_H
#define ZUN_CONFIG_CONFIG_MAP_H

#include <pthread.h>

#include "util/hashmap.h"

// Traced by both subnode key lookups, the locked one and the method.
#define CONFIG_SUBNODE_KEY_LOOKUP_FORMAT "Lookup of pc=%s subnodeTYpe=%s index=%d"

class ConfigMap {
public:
    ConfigMap();
    ~ConfigMap();

    void lock();
    void unlock();

    void initializeLocalMap();
    bool usingLocalMap() const { return localMap != nullptr; }

    // Borrowed: owned by the local map or the environment; valid until the
    // name is written again or removed.
    const char *get(const char *name);
    // The text to trace for name's value: its mask, or value itself.
    const char *getTraceableValue(const char *name, const char *value);
    void setTraceableValue(const char *name, bool toLocalMap);
    // Store copies; nothing in environment mode.
    void put(const char *name, const char *value);
    void remove(const char *name);
    void setConfigurationProperty(const char *name, const char *value);
    // The general write: the environment always, the local map on request;
    // a null value changes nothing but the optional mask.
    void setEnvProperty(const char *name, const char *value, bool toLocalMap, bool maskInTrace);
    // Local-map mode only.
    HashMapIterator iterator() const { return localMap->iterator(); }
    void trace();

    // Subnode sections: each instance of a type has an index from 1,
    // handed out in order and never reused.  Names are PC_TYPE_..., PC being
    // the product code property's value (empty when missing).
    int addSection(const char *subnodeType, const char *sectionId);
    void removeSection(const char *subnodeType, const char *sectionId);
    const char *getSectionID(const char *subnodeType, int index);
    int getHighestSubnodeIndex(const char *subnodeType);
    void setHighestSubnodeIndex(const char *subnodeType, int index);
    const char *getSubnodeKey(const char *productCode, const char *subnodeType, int index);
    // A new decimal text, or null.
    char *getSubnodeIndex(const char *productCode, const char *subnodeKey, const char *subnodeType);
    // Calls visit with the key of each instance 1..highest in index order,
    // passing over removed and empty ones, until visit returns true; gives
    // that index, or 0.
    int walkSubnodeKeys(const char *productCode, const char *subnodeType, int highest,
                        bool (*visit)(const char *key, int index, void *user), void *user);
    char *mallocSubnodeKeyVarName(const char *productCode, const char *subnodeType, int index);
    char *mallocSectionIDVarName(const char *productCode, const char *subnodeType, int index);
    void setSubnodeProperty(const char *subnodeType, int index, const char *propertyName,
                            const char *value, bool maskInTrace);
    void removeSubnodeProperties(const char *subnodeType, int index);
    // Instance value, then the type's default, then the plain property.
    // Borrowed; index is an index text (or null).
    const char *getSubnodeConfigurationVariable(const char *productCode, const char *subnodeType,
                                                const char *propertyName, const char *index);

    // The product code, "" when it is not defined.
    const char *productCode();

    HashMap *localMap;
    pthread_mutex_t mutex;
    const char *productCodeVariable;

private:
    ConfigMap(const ConfigMap &) = delete;
    ConfigMap &operator=(const ConfigMap &) = delete;
    // The lowest index holding key, or 0; read from the key index when
    // nothing would be traced.
    int findSubnodeIndex(const char *productCode, const char *subnodeType, int highest,
                         const char *key);
    bool keyIndexFits(const char *productCode, const char *subnodeType) const;
    bool buildKeyIndex(const char *productCode, const char *subnodeType);
    void freeKeyIndex();
    // After each change of the local map (localWrites counted first): name
    // lost the value removed and holds added (either may be null).
    void noteLocalWrite(const char *name, const char *removed, const char *added);

    unsigned long localWrites;         // changes of the local map
    struct SubnodeKeyIndex *keyIndex;  // lookups of one type's keys
    pthread_mutex_t keyIndexLock;      // lookups may run side by side
};

// Constructed during static initialisation; destroyed by an exit handler.
extern ConfigMap &configMap;

#endif
