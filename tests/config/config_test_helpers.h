// Helpers shared by the config tests.
//
// loadSubnodeExample: product code P7
// loaded from the process environment, then, in source order, DB sections
// "east-1" (HOST alpha) and "west 2" (HOST beta, PASSWORD masked), a DB
// defaults section (PORT 5000), an FS section without id and a DB section
// whose id filters to nothing; plus a plain property TIMEOUT of 30.  Only
// for a fresh map, so only inside RUN_IN_CHILD.
#ifndef ZUN_TESTS_CONFIG_CONFIG_TEST_HELPERS_H
#define ZUN_TESTS_CONFIG_CONFIG_TEST_HELPERS_H

#include <stdlib.h>

#include <string>

#include "zun/config_lookup.h"
#include "config/config_map.h"

namespace configtest {

constexpr const char *kPassword = "Pw-9f3kq";

struct ExampleResults {
    int east, west, dbDefaults, fs, invalid;
};

// One DB instance "a" with HOST h, in the process environment only.
inline void setEnvironmentInstance() {
    setenv("ZUN_PRODUCT_CODE", "P7", 1);
    setenv("P7_DB_COUNT", "1", 1);
    setenv("P7_DB_IDLABEL_1", "a", 1);
    setenv("P7_DB_HOST_1", "h", 1);
}

// The local map's own entry, whatever the mode.
inline const char *localValue(const char *name) {
    return configMap.localMap ? static_cast<const char *>(configMap.localMap->get(name)) : nullptr;
}

// A returned copy as a string ("<none>" for null), released.
inline std::string takeText(char *text) {
    std::string s = text ? text : "<none>";
    free(text);
    return s;
}

inline ExampleResults loadSubnodeExample() {
    setenv("ZUN_PRODUCT_CODE", "P7", 1);
    loadAgentEnvironmentVariable("ZUN_PRODUCT_CODE");
    ExampleResults r;
    r.east = configMap.addSection("DB", "east-1");
    configMap.setSubnodeProperty("DB", r.east, "HOST", "alpha", false);
    r.west = configMap.addSection("DB", "west 2");
    configMap.setSubnodeProperty("DB", r.west, "HOST", "beta", false);
    configMap.setSubnodeProperty("DB", r.west, "PASSWORD", kPassword, true);
    r.dbDefaults = configMap.addSection("DB", "");
    configMap.setSubnodeProperty("DB", r.dbDefaults, "PORT", "5000", false);
    r.fs = configMap.addSection("FS", "");
    r.invalid = configMap.addSection("DB", "#!");
    configMap.setConfigurationProperty("TIMEOUT", "30");
    return r;
}

}  // namespace configtest

#endif
