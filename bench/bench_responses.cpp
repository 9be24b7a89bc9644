// A large data response built row by row through cp_SetAttributeValues and
// sent with cp_SendData: throughput, and how many allocations the group's
// response buffer needs (it reserves estimate plus 100 percent per row, so
// growth should be a handful of steps, not one per row).
//
// A small local peer plays the agent: it sends one data request per
// iteration and discards whatever the library writes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "benchmark/benchmark.h"
#include "bench/loopback.h"
#include "zun/cp.h"
#include "util/mem.h"

namespace {

std::atomic<long> allocations{0};
int countingGate(size_t) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

// Listens on an ephemeral loopback port, accepts the library's connection
// and drains it until closed.
class Peer {
public:
    Peer() {
        listenFd_ = bench::listenLoopback(&port_, 1);
        if (listenFd_ < 0) return;
        drain_ = std::thread([this] {
            conn_ = accept(listenFd_, nullptr, nullptr);
            connected_ = true;
            if (conn_ < 0) return;
            char buf[65536];
            while (recv(conn_, buf, sizeof buf, 0) > 0) {
            }
        });
    }
    ~Peer() {
        if (listenFd_ >= 0) shutdown(listenFd_, SHUT_RDWR);  // ends an accept still waiting
        if (drain_.joinable()) drain_.join();
        if (conn_ >= 0) close(conn_);
        if (listenFd_ >= 0) close(listenFd_);
    }
    int port() const { return port_; }
    bool send(const std::string &bytes) {
        while (!connected_) std::this_thread::yield();
        return ::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

private:
    int listenFd_ = -1;
    int port_ = -1;
    std::atomic<int> conn_{-1};
    std::atomic<bool> connected_{false};
    std::thread drain_;
};

void BM_DataResponseRowByRow(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    Peer peer;
    cp_setPort(peer.port());
    int handle = 0;
    if (cp_OpenConnection() != CP_OK || cp_RegisterAttrGroup("Epoch", 1, &handle) != CP_OK ||
        cp_RegistrationComplete() != CP_OK) {
        state.SkipWithError("no connection");
        cp_CloseConnection();
        return;
    }
    // Values that need no escaping: every allocation counted is then the
    // response buffer's own growth.
    const char *values[] = {"0a1b2c3d-replica-uuid", "42", "packet reference 7", nullptr,
                            "1700000000"};
    const std::string request =
        "<dataRequest id=\"1\"><attrGroup name=\"Epoch\"/></dataRequest>\n";
    auto waitForRequest = [&] {
        peer.send(request);
        cp_Request *r = nullptr;
        cp_WaitForRequest(&r);
        cp_FreeRequest(r);
    };
    auto respond = [&] {
        for (int i = 0; i < rows; ++i) cp_SetAttributeValues(values, 5, "1");
        cp_SendData("1");
    };
    long rowBytes = 0;
    long responseAllocations = 0;
    zun_alloc_gate_fn previous = zun_set_alloc_gate(countingGate);
    // The first answer grows the buffer from its initial capacity; later
    // ones reuse the capacity it reached.
    waitForRequest();
    long before = allocations.load();
    respond();
    const long firstAllocations = allocations.load() - before;
    for (auto _ : state) {
        state.PauseTiming();
        waitForRequest();
        before = allocations.load();
        state.ResumeTiming();
        respond();
        responseAllocations += allocations.load() - before;
    }
    zun_set_alloc_gate(previous);
    for (const char *v : values)
        if (v) rowBytes += static_cast<long>(strlen(v));
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetBytesProcessed(state.iterations() * rows * rowBytes);
    state.counters["allocs_first_response"] = static_cast<double>(firstAllocations);
    state.counters["allocs_per_response"] = benchmark::Counter(
        static_cast<double>(responseAllocations), benchmark::Counter::kAvgIterations);
    cp_CloseConnection();
}
BENCHMARK(BM_DataResponseRowByRow)->Arg(10)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
