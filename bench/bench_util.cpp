// Container and parser costs on the paths every message takes: building a
// response in a string, looking groups and requests up, parsing a request.
#include <string.h>

#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "util/hashmap.h"
#include "util/xml_parser.h"
#include "util/zstring.h"

namespace {

// Each response starts from a default-constructed string with no reserve, so the string's own
// growth is part of the cost. BM_StringReserveThenAppend is the counterpart that asks for room
// first.
void BM_StringAppendRows(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ZUN::String s;
        for (int i = 0; i < rows; ++i) {
            s.append("<Row><Attr>");
            s.appendItoa(i);
            s.append("</Attr></Row>");
            s.append('\n');
        }
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_StringAppendRows)->Arg(10)->Arg(1000)->Arg(100000);

// Response buffers reserve their estimate with 100 percent extra before
// each row, so growth is geometric rather than row by row.
void BM_StringReserveThenAppend(benchmark::State &state) {
    const int rows = static_cast<int>(state.range(0));
    const char row[] = "<Row><Attr>value of a typical attribute</Attr></Row>\n";
    // sizeof counts the terminating NUL, which must not be appended; the row itself is 53
    // characters.
    const int rowLength = static_cast<int>(sizeof row - 1);
    for (auto _ : state) {
        ZUN::String s(1024);
        s.setPercentIncrement(100);
        for (int i = 0; i < rows; ++i) {
            // Asks for the row's 53 bytes plus 658 more, 711 beyond the current size. The first
            // request above the initial 1024 comes with the seventh row: 6 * 53 + 711 = 1029.
            s.reserve(s.size() + 640 + rowLength + 18);
            s.append(row, rowLength);
        }
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetBytesProcessed(state.iterations() * rows * rowLength);
}
BENCHMARK(BM_StringReserveThenAppend)->Arg(10)->Arg(1000)->Arg(100000);

void BM_HashMapPutGet(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::string> keys;
    // Distinct keys, built before the timed loop so that making the strings is not measured. The
    // largest multiple, 9999 * 7919 = 79182081, fits an int.
    for (int i = 0; i < n; ++i) keys.push_back("request-" + std::to_string(i * 7919));
    for (auto _ : state) {
        HashMap map;
        // The stored pointer only has to be non-null; nothing here reads through it. Building and
        // destroying the map falls inside the timed loop.
        for (int i = 0; i < n; ++i) map.put(keys[i].c_str(), &keys);
        void *found = nullptr;
        for (int i = 0; i < n; ++i) found = map.get(keys[i].c_str());
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HashMapPutGet)->Arg(3)->Arg(48)->Arg(10000);

class CountingHandler : public XMLHandler {
public:
    int events = 0;
    // A start tag counts once plus once per attribute, so the requestInfo with four attributes
    // below adds 5.
    void startElement(const char *, const HashMap &attributes) override { events += 1 + attributes.size(); }
    void endElement(const char *) override { ++events; }
    void characters(const char *) override { ++events; }
};

void BM_ParseRequest(benchmark::State &state) {
    const std::string request =
        "<startRequestInfo requestStartedID=\"42\" ag=\"Epoch_All\" subnode=\"node1\">"
        "<requestInfo name=\"FAMUUID\" value=\"3f2a9c1e-77aa-4b1d-9e0f-0123456789ab\" op=\"EQ\"/>"
        "<requestInfo name=\"REPUUID\" value=\"a&amp;b &lt;c&gt;\" op=\"EQ\" logOp=\"AND\"/>"
        "<requestInfo name=\"CONCAT\" value=\"x:y\"/>"
        "</startRequestInfo>\n";
    std::vector<char> buffer(request.size() + 1);
    CountingHandler handler;
    for (auto _ : state) {
        // parse takes a writable buffer, so the text is restored for each iteration, terminating
        // NUL included; this copy is part of the measured time.
        memcpy(buffer.data(), request.c_str(), request.size() + 1);
        Parser parser(&handler);
        benchmark::DoNotOptimize(parser.parse(buffer.data()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(request.size()));
}
BENCHMARK(BM_ParseRequest);

}  // namespace

BENCHMARK_MAIN();
