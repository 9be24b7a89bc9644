/* Configuration lookups for providers, on the one configuration map.
 *
 * Two families.  The unlocked ones (the cp_ functions in zun/cp.h,
 * getConfigurationPropertyInternal and
 * getSubnodeConfigurationPropertyInternal) return borrowed pointers, only as
 * stable as the property behind them.  All others take the configuration
 * map's mutex once for their whole work and return copies the caller
 * releases with free (subnode environments with freeSubnodeInstanceEnv);
 * never call them while holding the mutex, which is not recursive.
 *
 * Subnode lookups take a subnode key or the section id as written (it is
 * filtered to its key).  Where a product code is not an argument it is the
 * "ZUN_PRODUCT_CODE" property's value.
 *
 * A subnode environment is a HashMap (zun/hashmap.h, for C++ providers):
 * names to values, both texts.  C providers read it with
 * getSubnodeInstanceEnvValue and walkSubnodeInstanceEnv and release it with
 * freeSubnodeInstanceEnv.
 *
 * Threads: the locking functions from any thread; the unlocked ones as the
 * cp_ lookups (when no thread writes the configuration meanwhile).  None of
 * these functions returns a code.
 */
#ifndef ZUN_CONFIG_LOOKUP_H
#define ZUN_CONFIG_LOOKUP_H

#include "zun/cp.h"

#ifdef __cplusplus
class HashMap;
extern "C" {
#else
typedef struct HashMap HashMap;
#endif

/* Unlocked, borrowed. */
CP_EXPORT(ZUN_CP_1) const char *getConfigurationPropertyInternal(const char *name);
CP_EXPORT(ZUN_CP_1) const char *getSubnodeConfigurationPropertyInternal(
    const char *propertyName, const char *subnodeType, const char *subnodeKey);

/* Locked, copies. */
CP_EXPORT(ZUN_CP_1) char *getConfigurationProperty(const char *name);
CP_EXPORT(ZUN_CP_1) char *getSubnodeKey(const char *productCode, const char *subnodeType, int index);
/* The index as decimal text, or null. */
CP_EXPORT(ZUN_CP_1) char *getSubnodeIndex(const char *productCode, const char *subnodeKey,
                                          const char *subnodeType);
/* index is an index text as getSubnodeIndex returns it. */
CP_EXPORT(ZUN_CP_1) char *getSubnodeConfigurationVariable(const char *productCode,
                                                          const char *subnodeType,
                                                          const char *propertyName,
                                                          const char *index);
CP_EXPORT(ZUN_CP_1) char *getSubnodeConfigurationProperty(const char *propertyName,
                                                          const char *subnodeType,
                                                          const char *subnodeKey);

/* The instance's properties by short name (no product code, type or index),
 * its own values before the type's defaults; empty in environment mode.
 * Never null. */
CP_EXPORT(ZUN_CP_1) HashMap *getSubnodeInstanceEnv(const char *subnodeKey, const char *subnodeType);
/* Releases names, values and the map; null is ignored. */
CP_EXPORT(ZUN_CP_1) void freeSubnodeInstanceEnv(HashMap *env);

/* The value of name in a subnode environment, or null (also for a null
 * env or name).  Borrowed: valid until the environment is released. */
CP_EXPORT(ZUN_CP_1) const char *getSubnodeInstanceEnvValue(const HashMap *env, const char *name);

/* Calls visit with each name and value of a subnode environment (in no
 * particular order) until visit returns non-zero; gives the number of
 * entries visited; a null visit counts them all, a null env gives 0.  The
 * environment must not change meanwhile. */
CP_EXPORT(ZUN_CP_1) int walkSubnodeInstanceEnv(const HashMap *env,
                                              int (*visit)(const char *name, const char *value,
                                                           void *user),
                                              void *user);

/* Copies the agent's variable (and its mask variable, when the agent has
 * one) into the map; switches it to local-map mode. */
CP_EXPORT(ZUN_CP_1) void loadAgentEnvironmentVariable(const char *name);

/* The keys of the type's instances in index order, packed: *count entries
 * are set.  Never null; free each entry, then the array. */
CP_EXPORT(ZUN_CP_1) char **getSubnodeKeys(const char *subnodeType, int *count);

#ifdef __cplusplus
}
#endif

#endif
