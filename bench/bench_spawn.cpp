// Starting the wrapper: posix_spawn (what the provider uses) against fork
// and exec, with a small and a large parent; and the cache reader's
// throughput on a large cache file.
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "provider/cache_reader.h"
#include "provider/wrapper_run.h"

namespace {

const char *const trueArgv[] = {"/bin/true", nullptr};

// Memory the parent holds and has touched: fork must copy its page tables.
std::vector<char> &ballast() {
    static std::vector<char> b;
    return b;
}

void holdMemory(benchmark::State &state) {
    size_t bytes = static_cast<size_t>(state.range(0)) << 20;
    std::vector<char>().swap(ballast());  // drop what an earlier run held
    ballast().assign(bytes, 1);
}

void BM_PosixSpawn(benchmark::State &state) {
    holdMemory(state);
    for (auto _ : state) {
        GmRunResult r = gm_run_wrapper(trueArgv);
        if (r.kind != GM_RUN_EXITED || r.code != 0) state.SkipWithError("spawn failed");
    }
}
BENCHMARK(BM_PosixSpawn)->Arg(0)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_ForkExec(benchmark::State &state) {
    holdMemory(state);
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) {
            execv(trueArgv[0], const_cast<char *const *>(trueArgv));
            _exit(127);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("fork failed");
    }
}
BENCHMARK(BM_ForkExec)->Arg(0)->Arg(512)->Unit(benchmark::kMicrosecond);

long rowsTaken = 0;

void BM_CacheReader(benchmark::State &state) {
    std::vector<char>().swap(ballast());
    char path[] = "/tmp/bench_cache.XXXXXX";
    int fd = mkstemp(path);
    std::string line =
        "rep_london_01;scm-london.example.net;41207;41197;up;mast;0;"
        "5a000001-1c2d-4e5f-8a9b-0c1d2e3f4a5b;7b000001-6c7d-4e8f-9a0b-1c2d3e4f5a6b;family_1;"
        "/srv/replicas/london/01.store;Y\n";
    std::string text;
    for (long i = 0; i < state.range(0); ++i) text += line;
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        state.SkipWithError("could not write the cache");
    close(fd);
    const GmGroupEntry *groupEntry = gm_group_by_id(GM_EPOCH_ALL);
    for (auto _ : state) {
        bool opened = false;
        int rc = setValsFromCache("1", path, groupEntry->widths, groupEntry->columns, GM_EPOCH_ALL, false, &opened);
        if (rc != 0) state.SkipWithError("reader failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    unlink(path);
}
BENCHMARK(BM_CacheReader)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

// The reader's rows go nowhere: only the reading and splitting are measured.
extern "C" int cp_SetAttributeValues(char *const *values, int count, const char *) {
    benchmark::DoNotOptimize(values[count - 1]);
    ++rowsTaken;
    return 0;
}

BENCHMARK_MAIN();
