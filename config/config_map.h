// The configuration map inside the library: the public class and its one
// instance (zun/config_map.h), and what the configuration's own files share.
#ifndef ZUN_CONFIG_CONFIG_MAP_H
#define ZUN_CONFIG_CONFIG_MAP_H

#include "util/hashmap.h"
#include "zun/config_map.h"

// Traced by both subnode key lookups, the locked one and the method.
#define CONFIG_SUBNODE_KEY_LOOKUP_FORMAT "Lookup of pc=%s subnodeTYpe=%s index=%d"

#endif
