// Throughput of escaping attribute values and building rows, the work done
// for every value of every data response.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "provider_client/protocol.h"
#include "util/mem.h"

namespace {

// A value of the given length, one special character in every `every`
// bytes (0: none).
std::string makeValue(int length, int every) {
    std::string s;
    for (int i = 0; i < length; ++i) s += (every > 0 && i % every == every - 1) ? '<' : 'v';
    return s;
}

void BM_SubstituteEntities(benchmark::State &state) {
    std::string value = makeValue(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        char *escaped = nullptr;
        cplib::substituteEntities(value.c_str(), &escaped);
        benchmark::DoNotOptimize(escaped);
        zun_free(escaped);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(value.size()));
}
// Plain values (no copy) and values with few and many special characters.
BENCHMARK(BM_SubstituteEntities)->Args({40, 0})->Args({40, 20})->Args({4096, 0})->Args({4096, 64})->Args({4096, 2});

void BM_BuildRows(benchmark::State &state) {
    // A row as the replica provider sends it: a dozen short values, some
    // needing escapes.
    std::vector<std::string> texts = {"3f2a9c", "replica-01", "2026-12-22 01:00:00", "a<b",
                                      "17", "", "path/to/repo", "x&y", "0", "1", "OK", "\"q\""};
    std::vector<const char *> values;
    for (const std::string &t : texts) values.push_back(t.c_str());
    int rows = static_cast<int>(state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) {
        ZUN::String message(4096);
        message.setPercentIncrement(100);
        for (int r = 0; r < rows; ++r)
            cplib::buildInstanceXMLSegment(message, values.data(), static_cast<int>(values.size()));
        bytes += message.size();
        benchmark::DoNotOptimize(message.c_str());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_BuildRows)->Arg(1)->Arg(100)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
