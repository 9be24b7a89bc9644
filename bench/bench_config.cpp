// Cost of the configuration lookups as a subnode type grows: the instance
// lookup scans the keys by index, the instance environment scans the whole
// local map.  The map is process-wide, so instances accumulate across the
// ascending argument list.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include "zun/config_lookup.h"
#include <string>

#include "config/config_map.h"

namespace {

// Instances "node-1" .. "node-<n>", each with HOST and PORT, plus a
// default; returns the last one's id, whose lookup scans longest.
std::string growTo(int instances) {
    if (!configMap.usingLocalMap()) {
        configMap.setConfigurationProperty("ZUN_PRODUCT_CODE", "P7");
        configMap.setSubnodeProperty("DB", 0, "USER", "admin", false);
    }
    char id[32];
    // A type without instances has no count yet (-1).
    int highest = configMap.getHighestSubnodeIndex("DB");
    for (int n = highest < 0 ? 0 : highest; n < instances; ++n) {
        snprintf(id, sizeof id, "node-%d", n + 1);
        int index = configMap.addSection("DB", id);
        configMap.setSubnodeProperty("DB", index, "HOST", id, false);
        configMap.setSubnodeProperty("DB", index, "PORT", "5000", false);
    }
    return "node-" + std::to_string(instances);
}

// The size of the map that the run scanned.
void countEntries(benchmark::State &state) {
    state.counters["entries"] = static_cast<double>(configMap.localMap->size());
}

void BM_SubnodePropertyLocked(benchmark::State &state) {
    const std::string id = growTo(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        char *value = getSubnodeConfigurationProperty("HOST", "DB", id.c_str());
        benchmark::DoNotOptimize(value);
        free(value);
    }
    countEntries(state);
}
BENCHMARK(BM_SubnodePropertyLocked)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void BM_SubnodePropertyBorrowed(benchmark::State &state) {
    const std::string id = growTo(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cp_GetSubnodeConfigurationProperty("USER", "DB", id.c_str()));
    countEntries(state);
}
BENCHMARK(BM_SubnodePropertyBorrowed)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void BM_SubnodeInstanceEnv(benchmark::State &state) {
    const std::string id = growTo(static_cast<int>(state.range(0)));
    for (auto _ : state) freeSubnodeInstanceEnv(getSubnodeInstanceEnv(id.c_str(), "DB"));
    countEntries(state);
}
BENCHMARK(BM_SubnodeInstanceEnv)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void BM_PlainPropertyLocked(benchmark::State &state) {
    growTo(1);
    for (auto _ : state) {
        char *value = getConfigurationProperty("ZUN_PRODUCT_CODE");
        benchmark::DoNotOptimize(value);
        free(value);
    }
}
BENCHMARK(BM_PlainPropertyLocked);

}  // namespace

BENCHMARK_MAIN();
