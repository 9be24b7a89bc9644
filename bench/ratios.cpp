// The performance table: each figure is a ratio of two sides measured in
// this one process, the sides interleaved round by round (their order
// alternating), so that the noise of a shared machine falls on both alike.
// Prints the median and the minimum of the per-round ratios with the goal
// beside them, and the absolute medians (which bench/ratios.sh divides
// across the 32-bit and the native build).  Self-contained: no benchmark
// framework, so that it builds for both targets.
//
//   bench_ratios [rounds [ROW...]]    15 rounds, every row by default
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <expat.h>

#include "bench/floor_rows.h"
#include "bench/loopback.h"
#include "bench/peers.h"
#include "config/config_map.h"
#include "provider/cache_reader.h"
#include "provider/group_table.h"
#include "provider/line_split.h"
#include "zun/cp.h"
#include "provider_client/cp_internal.h"
#include "provider_client/protocol.h"
#include "provider_client/response_common.h"
#include "provider_client/request_handler.h"
#include "util/xml_parser.h"

namespace {

int rounds = 15;
std::vector<std::string> only;  // rows asked for; empty: all

bool wanted(const char *row) {
    return only.empty() || std::find(only.begin(), only.end(), row) != only.end();
}

double nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

double timeOf(const std::function<void()> &f) {
    double start = nowNs();
    f();
    return nowNs() - start;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figure {
    double ratioMedian;
    double ratioMin;
    double aMedianNs;  // the measured side (ours), per call of f
    double bMedianNs;
};

// a and b each run once per round, in alternating order; the ratio is a/b
// per round.  One warm-up round is not counted.
Figure sideBySide(const std::function<void()> &a, const std::function<void()> &b) {
    std::vector<double> ratios, as, bs;
    a();
    b();
    for (int r = 0; r < rounds; ++r) {
        double ta, tb;
        if (r % 2 == 0) {
            ta = timeOf(a);
            tb = timeOf(b);
        } else {
            tb = timeOf(b);
            ta = timeOf(a);
        }
        ratios.push_back(ta / tb);
        as.push_back(ta);
        bs.push_back(tb);
    }
    return {median(ratios), *std::min_element(ratios.begin(), ratios.end()), median(as),
            median(bs)};
}

void printRow(const char *id, const char *what, double medianValue, double minValue,
              const char *goal, bool met, const std::string &absolute) {
    printf("| %-4s | %-52s | %8.2f | %8.2f | %-10s | %-3s | %s\n", id, what, medianValue,
           minValue, goal, met ? "yes" : "NO", absolute.c_str());
    fflush(stdout);
}

std::string absNs(const char *label, double ns) {
    char text[96];
    if (ns >= 1e6)
        snprintf(text, sizeof text, "%s %.2f ms", label, ns / 1e6);
    else if (ns >= 1e3)
        snprintf(text, sizeof text, "%s %.2f us", label, ns / 1e3);
    else
        snprintf(text, sizeof text, "%s %.1f ns", label, ns);
    return text;
}

// ---------------------------------------------------------------- the agent
// Both ends that receive an answer read it alike.
long countLines(const char *data, ssize_t n) {
    long lines = 0;
    const char *end = data + n;
    const char *p = data;
    while ((p = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p))))) {
        ++lines;
        ++p;
    }
    return lines;
}

// A loopback agent: accepts one connection, sends what it is given, and
// reads everything the library writes, counting the data responses.
class Agent {
public:
    Agent() {
        listenFd_ = bench::listenLoopback(&port_);
        if (listenFd_ < 0) {
            fprintf(stderr, "agent: no port\n");
            exit(2);
        }
        reader_ = std::thread([this] { drain(); });
    }
    ~Agent() {
        shutdown(listenFd_, SHUT_RDWR);
        if (conn_ >= 0) shutdown(conn_, SHUT_RDWR);
        reader_.join();
        if (conn_ >= 0) close(conn_);
        close(listenFd_);
    }
    int port() const { return port_; }
    void send(const std::string &bytes) {
        while (conn_ < 0) std::this_thread::yield();
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(conn_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    // Waits until count line feeds have arrived in all.
    void waitForLines(long count) {
        while (lines_.load() < count) std::this_thread::yield();
    }
    long lines() const { return lines_.load(); }
    // The end of what arrived last (up to 512 bytes).
    std::string lastBytes() {
        std::lock_guard<std::mutex> hold(lastLock_);
        return last_;
    }

private:
    void drain() {
        int fd = accept(listenFd_, nullptr, nullptr);
        conn_ = fd;
        if (fd < 0) return;
        std::vector<char> buf(1 << 16);
        ssize_t n;
        while ((n = recv(fd, buf.data(), buf.size(), 0)) > 0) {
            {
                std::lock_guard<std::mutex> hold(lastLock_);
                size_t keep = n < 512 ? static_cast<size_t>(n) : 512;
                last_.assign(buf.data() + n - keep, keep);
            }
            lines_ += countLines(buf.data(), n);
        }
    }
    int listenFd_ = -1;
    int port_ = -1;
    std::atomic<int> conn_{-1};
    std::atomic<long> lines_{0};
    std::mutex lastLock_;
    std::string last_;
    std::thread reader_;
};

// A second loopback sink for the stdio side of P3: reads as the agent
// does (counting line feeds too, so that both receivers work alike) and
// counts the bytes that have arrived, so that the copy's clock stops at
// delivery as ours does.
struct Sink {
    int writeFd = -1;
    std::thread reader;
    std::atomic<long> bytes{0};
    std::atomic<long> lines{0};
    Sink() {
        int port = -1;
        int l = bench::listenLoopback(&port, 1);
        writeFd = bench::connectLoopback(port);
        int r = accept(l, nullptr, nullptr);
        close(l);
        reader = std::thread([this, r] {
            std::vector<char> buf(1 << 16);
            ssize_t n;
            while ((n = recv(r, buf.data(), buf.size(), 0)) > 0) {
                lines += countLines(buf.data(), n);
                bytes += n;
            }
            close(r);
        });
    }
    ~Sink() {
        shutdown(writeFd, SHUT_WR);
        reader.join();
        close(writeFd);
    }
    void waitForBytes(long count) {
        while (bytes.load() < count) std::this_thread::yield();
    }
};

Agent *agent = nullptr;
long expectedLines = 0;  // registration and responses seen so far

void connectLibrary() {
    agent = new Agent();
    cp_setPort(agent->port());
    int handle = 0;
    if (cp_OpenConnection() != CP_OK || cp_RegisterAttrGroup("Epoch_All", 1, &handle) != CP_OK ||
        cp_RegistrationComplete() != CP_OK) {
        fprintf(stderr, "no connection to the loopback agent\n");
        exit(2);
    }
}

// The agent asks for data; the library takes the request.
void dataRequest(const char *id) {
    agent->send(std::string("<dataRequest id=\"") + id +
                "\"><attrGroup name=\"Epoch_All\"/></dataRequest>\n");
    cp_Request *r = nullptr;
    cp_WaitForRequest(&r);
    cp_FreeRequest(r);
}

ZUN::String &groupBuffer() {
    return *static_cast<AGPTR *>(cplib::agHash->get("Epoch_All"))->responseBuffer;
}

// ------------------------------------------------------------------ rows
const char kCacheLine[] =
    "rep_london_01;scm-london.example.net;41207;41197;up;mast;0;"
    "5a000001-1c2d-4e5f-8a9b-0c1d2e3f4a5b;7b000001-6c7d-4e8f-9a0b-1c2d3e4f5a6b;family_1;"
    "/srv/replicas/london/01.store;Y\n";

std::vector<std::string> cacheValues() {
    std::vector<std::string> v;
    std::string line(kCacheLine, strlen(kCacheLine) - 1);
    size_t start = 0, semi;
    while ((semi = line.find(';', start)) != std::string::npos) {
        v.push_back(line.substr(start, semi - start));
        start = semi + 1;
    }
    v.push_back(line.substr(start));
    return v;
}

// P4: rows built as the data response builds them (measure, estimate,
// reserve, escape and write) ÷ memcpy of the same bytes, and ÷ the floor: a
// plain SSE2 escape-and-copy loop of the same rows.  For the plain rows,
// also the whole cp_SetAttributeValues call per row, and each peer building
// the same rows (ours ÷ theirs).
void rowBuilding(bool withEscape) {
    const int kRows = 2000;
    std::vector<std::string> texts = cacheValues();
    // Cache values rarely need escaping; one "&" keeps the escape path in.
    if (withEscape) texts[9] = "family_1&2";
    std::vector<const char *> values;
    for (const std::string &t : texts) values.push_back(t.c_str());
    const int count = static_cast<int>(values.size());
    ZUN::String message(4096);
    message.setPercentIncrement(100);
    auto build = [&] {
        message.setLength(0);
        int estimate = 0;
        for (int i = 0; i < kRows; ++i) cplib::appendRow(message, values.data(), count, &estimate);
    };
    build();
    std::string row = std::string(message.c_str()).substr(0, message.size() / kRows);
    std::vector<char> out(static_cast<size_t>(message.size()) + 64);
    auto copy = [&] {
        char *w = out.data();
        for (int i = 0; i < kRows; ++i) {
            memcpy(w, row.data(), row.size());
            w += row.size();
        }
        asm volatile("" ::"r"(out.data()) : "memory");
    };
    auto floor = [&] {
        floor_rows::write(out.data(), values.data(), count, kRows);
        asm volatile("" ::"r"(out.data()) : "memory");
    };
    floor();
    if (std::string(out.data(), row.size()) != row) printf("| P4   | FLOOR ROW DIFFERS\n");
    const std::string kind = withEscape ? ", one value escaped" : ", plain values";
    const char *goal = withEscape ? "<= 8x" : "<= 6x";
    Figure f = sideBySide(build, copy);
    printRow("P4", ("rows of " + std::to_string(row.size()) + " B" + kind + " ÷ memcpy").c_str(),
             f.ratioMedian, f.ratioMin, goal, f.ratioMedian <= (withEscape ? 8 : 6),
             absNs("row", f.aMedianNs / kRows));
    Figure g = sideBySide(build, floor);
    printRow("P4", ("  the same ÷ SSE2 escape-and-copy floor" + kind).c_str(), g.ratioMedian,
             g.ratioMin, "<= 1.3x", g.ratioMedian <= 1.3, absNs("floor row", g.bMedianNs / kRows));
    for (const peers::Peer &peer : peers::available()) {
        Figure p = sideBySide(build, [&] { peer.buildRows(values, kRows); });
        printRow("P4", ("  the same: ours ÷ " + std::string(peer.name) + kind).c_str(),
                 p.ratioMedian, p.ratioMin, "-", true,
                 absNs(peer.name, p.bMedianNs / kRows) + "/row");
    }
    if (withEscape) return;

    dataRequest("p4");
    ZUN::String &buffer = groupBuffer();
    auto viaLibrary = [&] {
        buffer.setLength(0);
        for (int i = 0; i < kRows; ++i) cp_SetAttributeValues(values.data(), count, "p4");
    };
    Figure h = sideBySide(viaLibrary, copy);
    printRow("P4", "  the same through cp_SetAttributeValues ÷ memcpy (info)", h.ratioMedian,
             h.ratioMin, "-", true, absNs("row", h.aMedianNs / kRows));
    buffer.setLength(0);
    cp_SendError(1, "p4");
    agent->waitForLines(++expectedLines);
}

// ------------------------------------------------------------ P3 and P3m
std::string writeCache(long rows) {
    char path[] = "/tmp/bench_ratios_cache.XXXXXX";
    int fd = mkstemp(path);
    std::string text;
    for (long i = 0; i < rows; ++i) text += kCacheLine;
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        fprintf(stderr, "cannot write the cache\n");
        exit(2);
    }
    close(fd);
    return path;
}

// A field of a /proc file in kB, -1 when missing.
long procKb(const char *file, const char *field) {
    FILE *f = fopen(file, "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    size_t n = strlen(field);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, field, n) == 0) kb = atol(line + n);
    fclose(f);
    return kb;
}

// What the process holds: resident pages less those lazily freed, which
// the kernel takes back whenever it needs them, without a write-back.
long heldKb() {
    long rss = procKb("/proc/self/smaps_rollup", "Rss:");
    long lazy = procKb("/proc/self/smaps_rollup", "LazyFree:");
    return rss < 0 ? procKb("/proc/self/status", "VmRSS:") : rss - (lazy > 0 ? lazy : 0);
}

const GmGroupEntry *epochAll() { return gm_group_by_id(GM_EPOCH_ALL); }

long answerBytes = 0;

// One whole answer of the cache: read, split, rows, send; the clock stops
// when the agent has the answer's last byte.
void answerFromCache(const std::string &path) {
    dataRequest("p3");
    bool opened = false;
    long before = agent->lines();
    setValsFromCache("p3", path.c_str(), epochAll()->widths, epochAll()->columns, GM_EPOCH_ALL,
                     false, &opened);
    answerBytes = groupBuffer().size();
    cp_SendData("p3");
    agent->waitForLines(before + 1);
}

void cacheAnswerMemory(const std::string &path) {
    // The first answer is measured alone: peak and what stays held.
    long base = heldKb();
    int fd = open("/proc/self/clear_refs", O_WRONLY);
    bool peakReset = fd >= 0 && write(fd, "5", 1) == 1;
    if (fd >= 0) close(fd);
    long baseRss = procKb("/proc/self/status", "VmRSS:");
    answerFromCache(path);
    long peak = procKb("/proc/self/status", "VmHWM:");
    long after = heldKb();
    double answerKb = static_cast<double>(answerBytes) / 1024;
    double peakRatio = peakReset ? static_cast<double>(peak - baseRss) / answerKb : -1;
    char abs[128];
    snprintf(abs, sizeof abs, "answer %.1f MB, peak +%.1f MB", answerKb / 1024,
             static_cast<double>(peak - baseRss) / 1024);
    printRow("P3m", "peak RSS growth ÷ answer size", peakRatio, peakRatio, "<= 1.2x",
             peakReset && peakRatio <= 1.2, abs);
    double kept = static_cast<double>(after - base) / 1024;
    snprintf(abs, sizeof abs, "held %.1f MB before, %.1f MB after", static_cast<double>(base) / 1024,
             static_cast<double>(after) / 1024);
    printRow("P3m", "held after the answer − before (MB; RSS − LazyFree)", kept, kept, "<= 2 MB",
             kept <= 2, abs);
}

// The strict baseline: the same file copied line by line through stdio with
// 64 KiB buffers on both streams onto a loopback socket, its clock stopped
// when the receiver has every byte.
void cacheAnswer(const std::string &path) {
    Sink sink;
    FILE *out = fdopen(dup(sink.writeFd), "w");
    std::vector<char> outBuffer(1 << 16), inBuffer(1 << 16);
    setvbuf(out, outBuffer.data(), _IOFBF, outBuffer.size());
    char line[4096];
    long sent = 0;
    auto copy = [&] {
        FILE *in = fopen(path.c_str(), "r");
        setvbuf(in, inBuffer.data(), _IOFBF, inBuffer.size());
        while (fgets(line, sizeof line, in)) {
            fputs(line, out);
            sent += static_cast<long>(strlen(line));
        }
        fflush(out);
        fclose(in);
        sink.waitForBytes(sent);
    };
    Figure f = sideBySide([&] { answerFromCache(path); }, copy);
    printRow("P3", "100k-row cache → data response ÷ stdio copy (64 KiB, delivered)",
             f.ratioMedian, f.ratioMin, "<= 1.6x", f.ratioMedian <= 1.6,
             absNs("answer", f.aMedianNs));
    fclose(out);
    printf("ABS P3 %.0f\n", f.aMedianNs);
}

// The cost per row of answers of each size: the rows added through
// cp_SetAttributeValues, each answer sent with cp_SendData and delivered
// before the next, so that what an answer leaves behind (a buffer given
// back, or kept) shows in the next one's rows.  The goal row times the rows;
// the row below it times the send too (its fixed cost, a system call and a
// wake-up of the agent, falls on few rows in small answers).  Sizes
// interleaved round by round, their order rotating; small answers are
// repeated so that each measurement covers about 100,000 rows.
void rowCostBySize() {
    const long sizes[] = {100, 1000, 10000, 100000, 1000000};
    const int kSizes = 5;
    std::vector<std::string> texts = cacheValues();
    std::vector<const char *> values;
    for (const std::string &t : texts) values.push_back(t.c_str());
    const int count = static_cast<int>(values.size());
    std::vector<double> rowsOnly[kSizes], withSend[kSizes];
    auto answers = [&](long rows, double *rowsNs, double *sendNs) {
        long repeats = rows >= 100000 ? 1 : 100000 / rows;
        *rowsNs = *sendNs = 0;
        for (long a = 0; a < repeats; ++a) {
            dataRequest("pr");
            long before = agent->lines();
            double start = nowNs();
            for (long i = 0; i < rows; ++i) cp_SetAttributeValues(values.data(), count, "pr");
            double built = nowNs();
            cp_SendData("pr");
            double sent = nowNs();
            agent->waitForLines(before + 1);
            *rowsNs += built - start;
            *sendNs += sent - built;
        }
        *rowsNs /= static_cast<double>(repeats * rows);
        *sendNs /= static_cast<double>(repeats * rows);
    };
    double r0, s0;
    for (int k = 0; k < kSizes; ++k) answers(sizes[k], &r0, &s0);  // warm-up
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < kSizes; ++k) {
            int at = (k + r) % kSizes;
            double rowsNs, sendNs;
            answers(sizes[at], &rowsNs, &sendNs);
            rowsOnly[at].push_back(rowsNs);
            withSend[at].push_back(rowsNs + sendNs);
        }
    struct Row {
        const char *what, *goal;
        std::vector<double> *perRow;
    } const kinds[] = {
        {"cost per row, dearest ÷ cheapest of 100…1M-row answers", "<= 1.5x", rowsOnly},
        {"  the same with the send of each answer (info)", "-", withSend},
    };
    for (const Row &kind : kinds) {
        double lo = 1e300, hi = 0;
        std::string list;
        for (int k = 0; k < kSizes; ++k) {
            double m = median(kind.perRow[k]);
            lo = std::min(lo, m);
            hi = std::max(hi, m);
            char item[48];
            snprintf(item, sizeof item, "%s%ld: %.0f", k ? ", " : "", sizes[k], m);
            list += item;
        }
        bool goal = kind.perRow == rowsOnly;
        printRow("P3c", kind.what, hi / lo, hi / lo, kind.goal, !goal || hi / lo <= 1.5,
                 "ns/row " + list);
    }
}

// ----------------------------------------------------------- end to end
extern "C" char **environ;

// P1: one data request through gm_neb_client, whose wrapper is the static
// one-exec stand-in ÷ what the request cannot do without: spawning and
// waiting for that wrapper, removing its cache, one loopback round trip.
void endToEnd() {
    const int kPerRound = 60;
    char home[] = "/tmp/bench_ratios_home.XXXXXX";
    if (!mkdtemp(home)) return;
    const std::string bin = std::string(home) + "/li6263/rc/bin";
    const std::string wrapper = bin + "/unix_wrap";
    const std::string cacheDir = std::string(home) + "/cache";
    std::string mk = "mkdir -p '" + bin + "' '" + cacheDir + "' && cp '" BENCH_WRAPPER "' '" +
                     wrapper + "'";
    if (system(mk.c_str()) != 0) return;

    Agent provider;
    std::vector<std::string> envText = {"VANTOHOME=" + std::string(home),
                                        "GM_CACHE_DIR=" + cacheDir,
                                        "CP_PORT=" + std::to_string(provider.port()),
                                        "AGENT_TRACE_FILE=/dev/null"};
    std::vector<char *> env;
    for (std::string &e : envText) env.push_back(&e[0]);
    env.push_back(nullptr);
    char *const providerArgv[] = {const_cast<char *>(BENCH_PROVIDER), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, BENCH_PROVIDER, nullptr, nullptr, providerArgv, env.data()) != 0) {
        printf("| P1   | provider did not start\n");
        return;
    }
    provider.waitForLines(1);  // its registration
    long seen = provider.lines();
    int request = 0;
    auto throughProvider = [&] {
        for (int i = 0; i < kPerRound; ++i) {
            provider.send("<dataRequest id=\"" + std::to_string(++request) +
                          "\"><attrGroup name=\"Epoch_All\"/></dataRequest>\n");
            provider.waitForLines(++seen);
        }
    };

    // The loopback round trip: a line out and a line back.
    int echoPort = -1;
    int echoListen = bench::listenLoopback(&echoPort, 1);
    int client = bench::connectLoopback(echoPort);
    int server = accept(echoListen, nullptr, nullptr);
    std::thread echo([server] {
        char b[256];
        ssize_t n;
        while ((n = recv(server, b, sizeof b, 0)) > 0) send(server, b, static_cast<size_t>(n), 0);
    });
    const std::string cache = cacheDir + "/epochfloor.log";
    char *const wrapperArgv[] = {const_cast<char *>(wrapper.c_str()),
                                 const_cast<char *>("get_epoch"), const_cast<char *>("floor"),
                                 nullptr};
    auto floorCost = [&] {
        for (int i = 0; i < kPerRound; ++i) {
            pid_t w;
            if (posix_spawn(&w, wrapper.c_str(), nullptr, nullptr, wrapperArgv, env.data()) == 0) {
                int status;
                waitpid(w, &status, 0);
            }
            unlink(cache.c_str());
            const char line[] = "<dataRequest id=\"1\"/>\n";
            send(client, line, sizeof line - 1, 0);
            char b[256];
            recv(client, b, sizeof b, 0);
        }
    };
    Figure f = sideBySide(throughProvider, floorCost);
    std::string answer = provider.lastBytes();
    bool rows = answer.find("<in><al>") != std::string::npos;
    printRow("P1", "data request via gm_neb_client ÷ spawn+wait+unlink+RTT", f.ratioMedian,
             f.ratioMin, "<= 1.05x", f.ratioMedian <= 1.05,
             absNs("request", f.aMedianNs / kPerRound) + (rows ? "" : ", NO ROWS: " + answer));
    printf("ABS P1 %.0f\n", f.aMedianNs / kPerRound);
    shutdown(client, SHUT_RDWR);
    echo.join();
    close(client);
    close(server);
    close(echoListen);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::string rm = "rm -rf '" + std::string(home) + "'";
    if (system(rm.c_str()) != 0) fprintf(stderr, "could not remove %s\n", home);
}

// ----------------------------------------------------------------- parser
// The fields our handler keeps, copied by an expat handler alike.
struct ExpatCopy {
    std::vector<char *> kept;
    static void start(void *user, const XML_Char *name, const XML_Char **attrs) {
        ExpatCopy *self = static_cast<ExpatCopy *>(user);
        (void)name;
        for (int i = 0; attrs[i]; i += 2)
            if (peers::keptAttribute(attrs[i])) self->kept.push_back(strdup(attrs[i + 1]));
    }
    static void end(void *, const XML_Char *) {}
    void release() {
        for (char *k : kept) free(k);
        kept.clear();
    }
};

struct Message {
    const char *kind;
    std::string text;
};

std::vector<Message> agentMessages() {
    return {
        {"dataRequest",
         "<dataRequest id=\"17\" requestStartedID=\"5\"><attrGroup name=\"Epoch_All\"/>"
         "</dataRequest>\n"},
        {"taskRequest",
         "<taskRequest id=\"t1\"><task command=\"run it &amp; wait\" user=\"bob\"/>"
         "</taskRequest>\n"},
        {"stopRequestInfo",
         "<stopRequestInfo requestStartedID=\"5\" ag=\"Epoch_All\" shuttingDown=\"false\"/>\n"},
        {"startRequestInfo+2",
         "<startRequestInfo requestStartedID=\"5\" ag=\"Epoch_All\">"
         "<requestInfo name=\"REPLICA\" value=\"rep_london_01\" op=\"EQ\" logOp=\"AND\"/>"
         "<requestInfo name=\"STATE\" value=\"up\" op=\"NE\"/></startRequestInfo>\n"},
    };
}

double p2Abs = 0;

void parsing() {
    const int kPerRound = 3000;
    std::vector<char> work(4096);
    for (const Message &m : agentMessages()) {
        auto ours = [&] {
            for (int i = 0; i < kPerRound; ++i) {
                memcpy(work.data(), m.text.c_str(), m.text.size() + 1);
                ClientRequestXMLHandler handler;
                Parser parser(&handler);
                parser.parse(work.data());
            }
        };
        ExpatCopy copy;
        auto fresh = [&] {
            for (int i = 0; i < kPerRound; ++i) {
                XML_Parser p = XML_ParserCreate(nullptr);
                XML_SetUserData(p, &copy);
                XML_SetElementHandler(p, ExpatCopy::start, ExpatCopy::end);
                XML_Parse(p, m.text.data(), static_cast<int>(m.text.size()), 1);
                XML_ParserFree(p);
                copy.release();
            }
        };
        XML_Parser reused = XML_ParserCreate(nullptr);
        auto again = [&] {
            for (int i = 0; i < kPerRound; ++i) {
                XML_ParserReset(reused, nullptr);
                XML_SetUserData(reused, &copy);
                XML_SetElementHandler(reused, ExpatCopy::start, ExpatCopy::end);
                XML_Parse(reused, m.text.data(), static_cast<int>(m.text.size()), 1);
                copy.release();
            }
        };
        // Figures read "times faster than expat": expat's time ÷ ours.
        Figure f = sideBySide(fresh, ours);
        Figure r = sideBySide(again, ours);
        XML_ParserFree(reused);
        std::vector<double> none;
        printRow("P2", (std::string(m.kind) + ": expat (fresh) ÷ ours").c_str(), f.ratioMedian,
                 f.ratioMin, ">= 6x", f.ratioMedian >= 6,
                 absNs("ours/msg", f.bMedianNs / kPerRound));
        printRow("P2", (std::string(m.kind) + ": expat (reused) ÷ ours").c_str(), r.ratioMedian,
                 r.ratioMin, ">= 3x", r.ratioMedian >= 3, "");
        std::vector<char> theirs(4096);
        for (const peers::Peer &peer : peers::available()) {
            bool pugi = strcmp(peer.name, "pugixml") == 0;
            Figure p = sideBySide(ours, [&] {
                for (int i = 0; i < kPerRound; ++i) {
                    memcpy(theirs.data(), m.text.c_str(), m.text.size() + 1);
                    peer.parse(theirs.data(), m.text.size());
                }
            });
            printRow("P2",
                     ("  " + std::string(m.kind) + ": ours ÷ " + peer.name +
                      (pugi ? " (parse_minimal)" : ""))
                         .c_str(),
                     p.ratioMedian, p.ratioMin, pugi ? "< 1x" : "-", !pugi || p.ratioMedian < 1,
                     absNs(peer.name, p.bMedianNs / kPerRound) + "/msg");
        }
        p2Abs += f.bMedianNs / kPerRound;
    }
    printf("ABS P2 %.1f\n", p2Abs);
}

// ----------------------------------------------------------------- filters
std::string filterRequest(int nodes) {
    std::string m = "<startRequestInfo requestStartedID=\"9\" ag=\"Epoch_All\">";
    for (int i = 0; i < nodes; ++i)
        m += "<requestInfo name=\"N" + std::to_string(i) + "\" value=\"v\" op=\"EQ\"/>";
    return m + "</startRequestInfo>\n";
}

void filterGrowth() {
    std::string small = filterRequest(1000), large = filterRequest(10000);
    auto one = [&](const std::string &m) {
        agent->send(m);
        cp_Request *r = nullptr;
        cp_WaitForRequest(&r);
        cp_FreeRequest(r);
    };
    Figure f = sideBySide([&] { one(large); }, [&] { one(small); });
    printRow("G1", "one request, 10000 ÷ 1000 filter nodes", f.ratioMedian, f.ratioMin, "<= 12x",
             f.ratioMedian <= 12, absNs("10000", f.aMedianNs));
}

// ----------------------------------------------------------------- subnode
void subnodeLookup() {
    const int kInstances = 10000, kPerRound = 200;
    // Every write is traced whatever the level: not into the table.
    fflush(stderr);
    int saved = dup(2);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 2);
    configMap.setConfigurationProperty("ZUN_PRODUCT_CODE", "P7");
    char id[32];
    for (int n = 1; n <= kInstances; ++n) {
        snprintf(id, sizeof id, "node-%d", n);
        int index = configMap.addSection("DB", id);
        configMap.setSubnodeProperty("DB", index, "HOST", id, false);
    }
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(devNull);
    auto lookup = [&](const char *key) {
        return [key] {
            for (int i = 0; i < kPerRound; ++i) {
                const char *v = cp_GetSubnodeConfigurationProperty("HOST", "DB", key);
                asm volatile("" ::"r"(v) : "memory");
            }
        };
    };
    Figure f = sideBySide(lookup("node-10000"), lookup("node-1"));
    printRow("G2", "subnode lookup, 10000th ÷ 1st instance", f.ratioMedian, f.ratioMin, "<= 2x",
             f.ratioMedian <= 2, absNs("10000th", f.aMedianNs / kPerRound));

    // Cold: each lookup is the first after a write (an instance's property,
    // as a configuration reader writes them); warm: the same lookups with
    // no write between.  Only the lookups are timed.  The full write also
    // puts the property into the environment, whose scan over 20,000
    // variables leaves the caches cold: its row shows that on its own.
    double timed = 0;
    auto lookups = [&](int write) {
        return [&timed, write] {
            timed = 0;
            for (int i = 0; i < kPerRound; ++i) {
                const char *v = i % 2 ? "1" : "2";
                if (write == 1) configMap.setConfigurationProperty("P7_DB_PORT_7", v);
                if (write == 2) configMap.setSubnodeProperty("DB", 7, "PORT", v, false);
                double start = nowNs();
                const char *found = cp_GetSubnodeConfigurationProperty("HOST", "DB", "node-10000");
                timed += nowNs() - start;
                asm volatile("" ::"r"(found) : "memory");
            }
        };
    };
    fflush(stderr);
    saved = dup(2);
    devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 2);
    struct Row {
        int write;
        const char *what, *goal;
    } const kinds[] = {
        {1, "first lookup after a local-map write ÷ warm, 10000 inst.", "<= 2x"},
        {2, "  the same after setSubnodeProperty (map + environment)", "-"},
    };
    for (const Row &kind : kinds) {
        std::vector<double> cold, warm, ratio;
        auto coldRun = lookups(kind.write), warmRun = lookups(0);
        coldRun();
        warmRun();
        for (int r = 0; r < rounds; ++r) {
            double c, w;
            if (r % 2 == 0) {
                coldRun(), c = timed;
                warmRun(), w = timed;
            } else {
                warmRun(), w = timed;
                coldRun(), c = timed;
            }
            cold.push_back(c);
            warm.push_back(w);
            ratio.push_back(c / w);
        }
        double m = median(ratio);
        printRow("G2", kind.what, m, *std::min_element(ratio.begin(), ratio.end()), kind.goal,
                 kind.write == 2 || m <= 2,
                 absNs("cold", median(cold) / kPerRound) + ", " +
                     absNs("warm", median(warm) / kPerRound));
    }
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(devNull);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1) rounds = atoi(argv[1]) > 0 ? atoi(argv[1]) : rounds;
    for (int i = 2; i < argc; ++i) only.push_back(argv[i]);
    unsetenv("AGENT_TRACE");
    unsetenv("AGENT_TRACE_FILE");
    printf("%zu-bit build, %d rounds; ratio median and min over rounds\n", sizeof(void *) * 8,
           rounds);
    printf("| row  | what                                                 |   median |      min | goal       | met | absolute (median)\n");
    connectLibrary();
    expectedLines = 1;  // the registration
    agent->waitForLines(expectedLines);
    if (wanted("P1")) endToEnd();
    if (wanted("P3") || wanted("P3m")) {
        std::string cache = writeCache(100000);
        if (wanted("P3m")) cacheAnswerMemory(cache);
        if (wanted("P3")) cacheAnswer(cache);
        unlink(cache.c_str());
    }
    if (wanted("P3c")) rowCostBySize();
    if (wanted("P4")) {
        rowBuilding(false);
        rowBuilding(true);
    }
    if (wanted("P2")) parsing();
    if (wanted("G1")) filterGrowth();
    if (wanted("G2")) subnodeLookup();
    cp_CloseConnection();
    delete agent;
    return 0;
}
