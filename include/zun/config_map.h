// ConfigMap: the process-wide store of the client library's configuration
// properties, and the one instance of it, configMap.
//
// Environment mode: no table of its own, lookups read the process
// environment.  The first write into the local map switches it, for good, to
// local-map mode, where lookups read only that table.  A property NAME whose
// companion NAME_ZUN_TRACE exists is masked: the companion's value is traced
// in place of NAME's.
//
// The library exports the interface for code that reads a sectioned
// configuration source (lock, unlock, setConfigurationProperty and the
// subnode section methods): put the product code property first
// (setConfigurationProperty, or loadAgentEnvironmentVariable of
// zun/config_lookup.h), then for each section addSection and, with the
// index it gave (0 for a defaults section), setSubnodeProperty for each of
// its properties.  The lookups of zun/config_lookup.h read them back.
//
// No method takes the mutex; callers sharing the map between threads hold
// lock() around each call or sequence (the locking lookups do).  The mutex
// is not recursive.  None of the methods reports an allocation failure.
#ifndef ZUN_CONFIG_MAP_H
#define ZUN_CONFIG_MAP_H

#include <pthread.h>

#include "zun/cp_export.h"
#include "zun/hashmap.h"

class ConfigMap {
public:
    ConfigMap();
    ~ConfigMap();

    CP_EXPORT(ZUN_CP_1) void lock();
    CP_EXPORT(ZUN_CP_1) void unlock();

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
    CP_EXPORT(ZUN_CP_1) void setConfigurationProperty(const char *name, const char *value);
    // The general write: the environment always, the local map on request;
    // a null value changes nothing but the optional mask.
    void setEnvProperty(const char *name, const char *value, bool toLocalMap, bool maskInTrace);
    // Local-map mode only.
    HashMapIterator iterator() const { return localMap->iterator(); }
    void trace();

    // Subnode sections: each instance of a type has an index from 1,
    // handed out in order and never reused.  Names are PC_TYPE_..., PC being
    // the product code property's value (empty when missing).
    // The new instance's index (1 and up); 0 for a defaults section (no
    // id) of a known type; -1 for a section without id of a new type (no
    // subnode section); -3 for an id that keeps no character as a key.
    CP_EXPORT(ZUN_CP_1) int addSection(const char *subnodeType, const char *sectionId);
    // Forgets the instance's key and section id; its properties and the
    // count stay.
    CP_EXPORT(ZUN_CP_1) void removeSection(const char *subnodeType, const char *sectionId);
    // The id as the section gave it (borrowed), or null.
    CP_EXPORT(ZUN_CP_1) const char *getSectionID(const char *subnodeType, int index);
    // The highest index handed out, or -1 for a type without instances.
    CP_EXPORT(ZUN_CP_1) int getHighestSubnodeIndex(const char *subnodeType);
    CP_EXPORT(ZUN_CP_1) void setHighestSubnodeIndex(const char *subnodeType, int index);
    // Borrowed; null when absent or empty.
    CP_EXPORT(ZUN_CP_1) const char *getSubnodeKey(const char *productCode, const char *subnodeType,
                                                  int index);
    // A new decimal text, or null.
    CP_EXPORT(ZUN_CP_1) char *getSubnodeIndex(const char *productCode, const char *subnodeKey,
                                              const char *subnodeType);
    // Calls visit with the key of each instance 1..highest in index order,
    // passing over removed and empty ones, until visit returns true; gives
    // that index, or 0.
    int walkSubnodeKeys(const char *productCode, const char *subnodeType, int highest,
                        bool (*visit)(const char *key, int index, void *user), void *user);
    // PC_TYPE_IDLABEL_index and PC_TYPE_SECTIONID_index, new texts.
    CP_EXPORT(ZUN_CP_1) char *mallocSubnodeKeyVarName(const char *productCode,
                                                      const char *subnodeType, int index);
    CP_EXPORT(ZUN_CP_1) char *mallocSectionIDVarName(const char *productCode,
                                                     const char *subnodeType, int index);
    // PC_TYPE_NAME_index, or PC_TYPE_NAME_DEFAULT for an index of 0 or less;
    // maskInTrace keeps the value out of the trace.
    CP_EXPORT(ZUN_CP_1) void setSubnodeProperty(const char *subnodeType, int index,
                                                const char *propertyName, const char *value,
                                                bool maskInTrace);
    // Every property of the instance (or of the type's defaults for an index
    // of 0 or less), its key and section id included; the count stays.
    CP_EXPORT(ZUN_CP_1) void removeSubnodeProperties(const char *subnodeType, int index);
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

// A copy of text keeping only ASCII letters, digits, "_", "-" and ".";
// null for null.  Released with free.
CP_EXPORT(ZUN_CP_1) char *validCharFilter(const char *text);

// Constructed during static initialisation; destroyed by an exit handler.
// Its linker name is zun_configMap, so that a provider's own global named
// configMap stays its own.
CP_EXPORT(ZUN_CP_1) extern ConfigMap &configMap __asm__("zun_configMap");

#endif
