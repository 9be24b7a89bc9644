#include "tests/support/alloc_balance.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace testsupport {

namespace {

struct Block {
    size_t size;
    const void *site;
    unsigned long serial;
};

// Never destroyed: frees arrive until the very end of the process.
struct Tracker {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    unsigned long serial = 0;
    // Keyed by the address disguised, so that the leak sanitizer does not
    // take the record for a reference to the block.
    std::unordered_map<uintptr_t, Block> held;
};

uintptr_t keyOf(const void *block) { return ~reinterpret_cast<uintptr_t>(block); }

Tracker &tracker() {
    static Tracker *t = new Tracker();
    return *t;
}

void observe(const void *released, const void *allocated, size_t size, const void *site) {
    Tracker &t = tracker();
    pthread_mutex_lock(&t.lock);
    unsigned long serial = 0;
    bool known = true;
    if (released) {
        auto found = t.held.find(keyOf(released));
        known = found != t.held.end();
        // A moved block keeps its place in the history.
        if (known) serial = found->second.serial;
        if (known) t.held.erase(found);
    }
    // A block made before the tracker was installed stays unseen when moved.
    if (allocated && known) t.held[keyOf(allocated)] = Block{size, site, serial ? serial : ++t.serial};
    pthread_mutex_unlock(&t.lock);
}

// A fork while another thread holds the lock must not leave the child
// without it.
void lockForFork() { pthread_mutex_lock(&tracker().lock); }
void unlockAfterFork() { pthread_mutex_unlock(&tracker().lock); }

struct Install {
    Install() {
        tracker();
        pthread_atfork(lockForFork, unlockAfterFork, unlockAfterFork);
        zun_set_mem_observer(observe);
    }
} install;

std::vector<void (*)()> &childEnds() {
    static std::vector<void (*)()> *list = new std::vector<void (*)()>();
    return *list;
}

// The output of a command of plain words (no shell), "" when it fails.
std::string runForOutput(const std::string &command) {
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string text;
    char chunk[512];
    for (ssize_t n; spawned == 0 && (n = read(fds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, n);
    close(fds[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    return text;
}

struct Site {
    const void *address;
    size_t blocks = 0, bytes = 0;
    unsigned long first = 0;  // the test's allocation number of its first block
    std::string where;
};

// Names each site by function and source line where addr2line can (one
// call per module), else by module and offset.
void nameSites(std::vector<Site> *sites) {
    std::map<std::string, std::vector<Site *>> byModule;
    for (Site &site : *sites) {
        Dl_info info;
        if (dladdr(site.address, &info) == 0 || !info.dli_fname) {
            std::ostringstream where;
            where << site.address;
            site.where = where.str();
            continue;
        }
        // The return address is just past the call.
        uintptr_t offset =
            reinterpret_cast<uintptr_t>(site.address) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1;
        std::ostringstream where;
        where << info.dli_fname << "+0x" << std::hex << offset;
        site.where = where.str();
        byModule[info.dli_fname].push_back(&site);
    }
    for (auto &module : byModule) {
        std::string command = "addr2line -Cfipe " + module.first;
        for (Site *site : module.second) command += " 0x" + site->where.substr(site->where.rfind("+0x") + 3);
        std::istringstream lines(runForOutput(command));
        size_t next = 0;
        std::string line;
        while (std::getline(lines, line)) {
            // Frames the call was inlined into follow their address's line.
            if (line.compare(0, 13, " (inlined by)") == 0 && next > 0)
                module.second[next - 1]->where += "\n      " + line;
            else if (next < module.second.size())
                module.second[next++]->where = line;
        }
    }
}

}  // namespace

AllocMark allocMark() {
    Tracker &t = tracker();
    pthread_mutex_lock(&t.lock);
    AllocMark mark{t.serial, zun_get_mem_counts()};
    pthread_mutex_unlock(&t.lock);
    return mark;
}

std::string heldSince(const AllocMark &mark) {
    Tracker &t = tracker();
    std::vector<Block> blocks;
    pthread_mutex_lock(&t.lock);
    for (const auto &entry : t.held)
        if (entry.second.serial > mark.serial) blocks.push_back(entry.second);
    pthread_mutex_unlock(&t.lock);
    if (blocks.empty()) return "";

    std::sort(blocks.begin(), blocks.end(),
              [](const Block &a, const Block &b) { return a.serial < b.serial; });
    std::vector<Site> sites;
    size_t bytes = 0;
    for (const Block &b : blocks) {
        bytes += b.size;
        auto same = std::find_if(sites.begin(), sites.end(),
                                 [&](const Site &site) { return site.address == b.site; });
        if (same == sites.end()) {
            Site site;
            site.address = b.site;
            sites.push_back(site);
            same = sites.end() - 1;
            same->first = b.serial - mark.serial;
        }
        same->blocks++;
        same->bytes += b.size;
    }
    const size_t shown = 6;
    size_t unshown = sites.size() > shown ? sites.size() - shown : 0;
    sites.resize(sites.size() - unshown);
    nameSites(&sites);

    zun_mem_counts now = zun_get_mem_counts();
    std::ostringstream out;
    out << blocks.size() << " block(s), " << bytes
        << " bytes, allocated through util/mem.h and never released (the seam counted "
        << now.allocated - mark.counts.allocated << " allocated, "
        << now.released - mark.counts.released << " released meanwhile); by site:";
    for (const Site &site : sites)
        out << "\n  " << site.blocks << " block(s), " << site.bytes << " bytes, the first of them allocation "
            << site.first << ", from " << site.where;
    if (unshown) out << "\n  ... and " << unshown << " more site(s)";
    return out.str();
}

void atChildEnd(void (*release)()) { childEnds().push_back(release); }

void runChildEnd() {
    for (void (*release)() : childEnds()) release();
}

}  // namespace testsupport

// Test programs link with --wrap=free: a copy the library handed out may be
// released with plain free, as its header allows.
extern "C" void __real_free(void *block);
extern "C" void __wrap_free(void *block) {
    if (block) {
        testsupport::Tracker &t = testsupport::tracker();
        pthread_mutex_lock(&t.lock);
        t.held.erase(testsupport::keyOf(block));
        pthread_mutex_unlock(&t.lock);
    }
    __real_free(block);
}
