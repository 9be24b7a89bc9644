// A provider that does what its arguments say, step by step, so that tests
// can make the simulator face exact bytes, good or bad:
//   send:TEXT      write TEXT (\n is a line feed, \\ a backslash) in one write
//   repeat:N:TEXT  write TEXT N times over, in writes of 64 KiB or more
//   recv           read one request (up to ">" + line feed)
//   recv-all       read until the simulator closes the connection
//   sleep:MS       pause
//   close          close the connection
//   env:NAME=VALUE exit 4 unless the environment has exactly that
//   stdout:TEXT    write TEXT and a line feed to standard output
//   log:FILE       append every request read to FILE
//   hang           sleep until killed
//   flood:TEXT     write TEXT over and over until killed
//   fork:MS[:TEXT] start a child that holds the connection for MS
//                  milliseconds, writing TEXT every 10 ms after the first 300
//   spawn:FILE     start a child that sleeps until killed; its pid goes to FILE
//   exit:N         exit with N (the default at the end is 0)
//   signal:N       die of signal N
//   serve:FAULTS   registers groups G and H and serves until shutdown or the
//                  end of the connection: a data request for G or H gets an
//                  empty data response, a task request rc 0 and one output
//                  line.  FAULTS, comma-separated, break it on purpose:
//                    ver4             registers protocol version 4
//                    one-read         frames each read on its own: a request
//                                     split across reads is lost
//                    answer-any       answers data requests for any group
//                    spin-on-close    busy-loops once the connection ends
//                    ignore-shutdown  keeps reading after <shutdown/>
//                    reescape-id      escapes the id's entities once more
//                    drop-after-stop  ignores data requests for a stopped group
//                    split-terminator looks for the terminator in each read's
//                                     new bytes only: one whose ">" and line
//                                     feed arrive in two reads is missed
//                    unregistered     never sends its registration
//                    loop-on-shutdown after <shutdown/> or the end of the
//                                     connection, writes an error line to
//                                     standard error over and over
//                    crash-on-data    dies of SIGSEGV on a data request
//                    start-id         answers with the requestStartedID of
//                                     the request, when it has one
//                    answer-twice     answers each data request twice
//                    big-answer       answers G with one row of one 10 MiB
//                                     value
//                    one-byte-writes  writes everything one byte at a time
// Every failure of its own exits 5.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

int sock = -1;
FILE *logFile = nullptr;
std::string pending;
std::string lastRequest;

std::string unescape(const std::string &in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 1 < in.size() && (in[i + 1] == 'n' || in[i + 1] == '\\')) {
            out += in[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += in[i];
        }
    }
    return out;
}

// One request; false at the end of the stream.
bool readRequest(bool newBytesOnly = false) {
    char buf[4096];
    size_t end;
    size_t from = 0;
    while ((end = pending.find(">\n", from)) == std::string::npos) {
        if (newBytesOnly) from = pending.size();
        ssize_t n = read(sock, buf, sizeof buf);
        if (n <= 0) return false;
        pending.append(buf, static_cast<size_t>(n));
    }
    if (logFile != nullptr) {
        fwrite(pending.data(), 1, end + 2, logFile);
        fflush(logFile);
    }
    lastRequest = pending.substr(0, end + 2);
    pending.erase(0, end + 2);
    return true;
}

// The raw text of attribute name in the first <element ...> tag; false when
// there is none.
bool attrIn(const std::string &m, const std::string &element, const std::string &name, std::string &value) {
    size_t tag = m.find("<" + element);
    if (tag == std::string::npos) return false;
    size_t end = m.find('>', tag);
    size_t at = m.find(" " + name + "=\"", tag);
    if (at == std::string::npos || at > end) return false;
    at += name.size() + 3;
    value = m.substr(at, m.find('"', at) - at);
    return true;
}

std::string decodeEntities(const std::string &in) {
    static const struct {
        const char *entity;
        char c;
    } kNamed[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        bool done = false;
        for (const auto &n : kNamed)
            if (in.compare(i, strlen(n.entity), n.entity) == 0) {
                out += n.c;
                i += strlen(n.entity) - 1;
                done = true;
                break;
            }
        if (!done && in.compare(i, 2, "&#") == 0 && in.find(';', i) != std::string::npos) {
            bool hex = i + 2 < in.size() && in[i + 2] == 'x';
            out += static_cast<char>(strtol(in.c_str() + i + (hex ? 3 : 2), nullptr, hex ? 16 : 10));
            i = in.find(';', i);
            done = true;
        }
        if (!done) out += in[i];
    }
    return out;
}

bool oneByteWrites = false;

void sendText(const std::string &text) {
    if (!oneByteWrites) {
        if (write(sock, text.data(), text.size()) != static_cast<ssize_t>(text.size())) exit(5);
        return;
    }
    for (char c : text)
        if (write(sock, &c, 1) != 1) exit(5);
}

// One request for serve; false at the end of the stream.
bool nextRequest(bool oneRead, bool newBytesOnly, std::string &request) {
    if (oneRead && pending.find(">\n") == std::string::npos) {
        pending.clear();  // what is left of the last read is forgotten
        char buf[4096];
        ssize_t n = read(sock, buf, sizeof buf);
        if (n <= 0) return false;
        pending.assign(buf, static_cast<size_t>(n));
        if (pending.find(">\n") == std::string::npos) return nextRequest(oneRead, newBytesOnly, request);
    }
    if (!readRequest(newBytesOnly)) return false;
    request = lastRequest;
    return true;
}

// A request loop that does not end when it is told to: the library's
// error for a lost connection, over and over.
[[noreturn]] void loopOnError() {
    while (true) fputs("socket receive error: 0\n", stderr);
}

[[noreturn]] void crash() {
    rlimit none = {0, 0};  // no core file in the build tree
    setrlimit(RLIMIT_CORE, &none);
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
    _exit(5);
}

int serve(const std::string &faultList) {
    std::set<std::string> faults;
    for (size_t at = 0; at <= faultList.size();) {
        size_t comma = faultList.find(',', at);
        if (comma == std::string::npos) comma = faultList.size();
        if (comma > at) faults.insert(faultList.substr(at, comma - at));
        at = comma + 1;
    }
    auto has = [&](const char *f) { return faults.count(f) != 0; };
    oneByteWrites = has("one-byte-writes");
    if (!has("unregistered"))
        sendText(std::string("<cpciRegister ver=\"") + (has("ver4") ? "4" : "5") +
                 "\"><attrGroupList><attrGroup name=\"G\" ver=\"1\"/><attrGroup name=\"H\" ver=\"1\"/>"
                 "</attrGroupList></cpciRegister>\n");
    std::set<std::string> stopped;
    std::string m;
    while (nextRequest(has("one-read"), has("split-terminator"), m)) {
        std::string id, group;
        if (m.find("<shutdown") != std::string::npos) {
            if (has("loop-on-shutdown")) loopOnError();
            if (!has("ignore-shutdown")) return 0;
        } else if (attrIn(m, "dataRequest", "id", id)) {
            attrIn(m, "attrGroup", "name", group);
            group = decodeEntities(group);
            if (has("crash-on-data")) crash();
            std::string started;
            if (has("start-id") && attrIn(m, "dataRequest", "requestStartedID", started)) id = started;
            if (has("big-answer") && group == "G") {
                sendText("<dataResponse id=\"" + id + "\"><attrGroup name=\"G\"><in><al><a v=\"" +
                         std::string(10 << 20, 'x') + "\"/></al></in></attrGroup></dataResponse>\n");
                continue;
            }
            bool known = group == "G" || group == "H";
            if ((known || has("answer-any")) && !(has("drop-after-stop") && stopped.count(group))) {
                std::string shown = has("reescape-id") ? id : decodeEntities(id);
                if (has("reescape-id"))
                    for (size_t at = 0; (at = shown.find('&', at)) != std::string::npos; at += 5)
                        shown.replace(at, 1, "&amp;");
                for (int i = has("answer-twice") ? 2 : 1; i > 0; --i)
                    sendText("<dataResponse id=\"" + shown + "\"><attrGroup name=\"" + group +
                             "\"></attrGroup></dataResponse>\n");
            }
        } else if (attrIn(m, "taskRequest", "id", id)) {
            sendText("<taskResponse id=\"" + decodeEntities(id) + "\" rc=\"0\"><output value=\"done\"/></taskResponse>\n");
        } else if (attrIn(m, "startRequestInfo", "ag", group)) {
            stopped.erase(decodeEntities(group));
        } else if (attrIn(m, "stopRequestInfo", "ag", group)) {
            stopped.insert(decodeEntities(group));
        }
    }
    if (has("loop-on-shutdown")) loopOnError();
    if (has("spin-on-close"))
        for (volatile unsigned long spin = 0;; spin = spin + 1) {
        }
    return 0;
}

void connectToAgent() {
    const char *port = getenv("CP_PORT");
    if (port == nullptr) exit(5);
    sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(atoi(port)));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) exit(5);
}

}  // namespace

int main(int argc, char **argv) {
    signal(SIGPIPE, SIG_IGN);
    for (int i = 1; i < argc; ++i) {
        std::string step = argv[i];
        size_t colon = step.find(':');
        std::string verb = step.substr(0, colon);
        std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
        if (verb == "log") {
            logFile = fopen(arg.c_str(), "a");
            if (logFile == nullptr) return 5;
            continue;
        }
        if (verb == "env") {
            size_t eq = arg.find('=');
            const char *v = getenv(arg.substr(0, eq).c_str());
            if (v == nullptr || arg.substr(eq + 1) != v) return 4;
            continue;
        }
        if (verb == "stdout") {
            printf("%s\n", arg.c_str());
            fflush(stdout);
            continue;
        }
        if (verb == "exit") return atoi(arg.c_str());
        if (verb == "signal") {
            // No core file in the build tree, whatever the shell allows.
            rlimit none = {0, 0};
            setrlimit(RLIMIT_CORE, &none);
            signal(atoi(arg.c_str()), SIG_DFL);
            raise(atoi(arg.c_str()));
        }
        if (verb == "sleep") {
            usleep(static_cast<useconds_t>(atoi(arg.c_str())) * 1000);
            continue;
        }
        if (verb == "spawn") {
            pid_t child = fork();
            if (child == 0) {
                while (true) pause();
            }
            FILE *f = fopen(arg.c_str(), "w");
            if (f == nullptr) return 5;
            fprintf(f, "%d\n", static_cast<int>(child));
            fclose(f);
            continue;
        }
        if (verb == "hang") {
            while (true) pause();
        }
        if (sock < 0) connectToAgent();
        if (verb == "send") {
            std::string bytes = unescape(arg);
            if (write(sock, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return 5;
        } else if (verb == "repeat") {
            size_t colon2 = arg.find(':');
            long times = atol(arg.substr(0, colon2).c_str());
            std::string piece = unescape(arg.substr(colon2 + 1)), bytes;
            for (long k = 0; k < times; ++k) {
                bytes += piece;
                if (bytes.size() >= 65536 || k + 1 == times) {
                    sendText(bytes);
                    bytes.clear();
                }
            }
        } else if (verb == "fork") {
            size_t colon2 = arg.find(':');
            long ms = atol(arg.substr(0, colon2).c_str());
            std::string bytes = colon2 == std::string::npos ? "" : unescape(arg.substr(colon2 + 1));
            if (fork() == 0) {
                usleep(300000);
                for (long waited = 300; waited < ms; waited += 10) {
                    if (!bytes.empty() && write(sock, bytes.data(), bytes.size()) <= 0) break;
                    usleep(10000);
                }
                _exit(0);
            }
        } else if (verb == "flood") {
            std::string bytes = unescape(arg);
            for (int i = 0; i < 6; ++i) bytes += bytes;  // fewer, larger writes
            while (write(sock, bytes.data(), bytes.size()) > 0) {
            }
            return 5;
        } else if (verb == "recv") {
            if (!readRequest()) return 5;
        } else if (verb == "serve") {
            return serve(arg);
        } else if (verb == "recv-all") {
            while (readRequest()) {
            }
        } else if (verb == "close") {
            close(sock);
        } else {
            fprintf(stderr, "fake_provider: unknown step %s\n", step.c_str());
            return 5;
        }
    }
    return 0;
}
