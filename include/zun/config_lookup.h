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
 * A subnode environment is opaque here: a provider only releases it.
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
const char *getConfigurationPropertyInternal(const char *name);
const char *getSubnodeConfigurationPropertyInternal(const char *propertyName,
                                                    const char *subnodeType,
                                                    const char *subnodeKey);

/* Locked, copies. */
char *getConfigurationProperty(const char *name);
char *getSubnodeKey(const char *productCode, const char *subnodeType, int index);
/* The index as decimal text, or null. */
char *getSubnodeIndex(const char *productCode, const char *subnodeKey, const char *subnodeType);
/* index is an index text as getSubnodeIndex returns it. */
char *getSubnodeConfigurationVariable(const char *productCode, const char *subnodeType,
                                      const char *propertyName, const char *index);
char *getSubnodeConfigurationProperty(const char *propertyName, const char *subnodeType,
                                      const char *subnodeKey);

/* The instance's properties by short name (no product code, type or index),
 * its own values before the type's defaults; empty in environment mode.
 * Never null. */
HashMap *getSubnodeInstanceEnv(const char *subnodeKey, const char *subnodeType);
/* Releases names, values and the map; null is ignored. */
void freeSubnodeInstanceEnv(HashMap *env);

/* Copies the agent's variable (and its mask variable, when the agent has
 * one) into the map; switches it to local-map mode. */
void loadAgentEnvironmentVariable(const char *name);

/* The keys of the type's instances in index order, packed: *count entries
 * are set.  Never null; free each entry, then the array. */
char **getSubnodeKeys(const char *subnodeType, int *count);

#ifdef __cplusplus
}
#endif

#endif
