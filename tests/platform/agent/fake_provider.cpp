// A provider that does what its arguments say, step by step, so that tests
// can make the simulator face exact bytes, good or bad:
//   send:TEXT      write TEXT (\n is a line feed, \\ a backslash) in one write
//   recv           read one request (up to ">" + line feed)
//   recv-all       read until the simulator closes the connection
//   sleep:MS       pause
//   close          close the connection
//   env:NAME=VALUE exit 4 unless the environment has exactly that
//   stdout:TEXT    write TEXT and a line feed to standard output
//   log:FILE       append every request read to FILE
//   hang           sleep until killed
//   flood:TEXT     write TEXT over and over until killed
//   spawn:FILE     start a child that sleeps until killed; its pid goes to FILE
//   exit:N         exit with N (the default at the end is 0)
//   signal:N       die of signal N
// Every failure of its own exits 5.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int sock = -1;
FILE *logFile = nullptr;
std::string pending;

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
bool readRequest() {
    char buf[4096];
    size_t end;
    while ((end = pending.find(">\n")) == std::string::npos) {
        ssize_t n = read(sock, buf, sizeof buf);
        if (n <= 0) return false;
        pending.append(buf, static_cast<size_t>(n));
    }
    if (logFile != nullptr) {
        fwrite(pending.data(), 1, end + 2, logFile);
        fflush(logFile);
    }
    pending.erase(0, end + 2);
    return true;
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
        } else if (verb == "flood") {
            std::string bytes = unescape(arg);
            for (int i = 0; i < 6; ++i) bytes += bytes;  // fewer, larger writes
            while (write(sock, bytes.data(), bytes.size()) > 0) {
            }
            return 5;
        } else if (verb == "recv") {
            if (!readRequest()) return 5;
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
