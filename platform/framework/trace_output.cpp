// Where trace lines go: a test's sink, else the file named by
// AGENT_TRACE_FILE (appended), else standard error.  One lock around each
// whole record, and one write per record, so lines never interleave.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/framework/trace_internal.h"

namespace {

pthread_mutex_t outputLock = PTHREAD_MUTEX_INITIALIZER;
FW_TraceSink sink = nullptr;
void *sinkUser = nullptr;
int outputFd = -1;  // -1: not opened yet
// Kept apart from outputFd so that a failed open is not tried again for each record; resetOutput
// clears it.
bool outputOpened = false;

// Call with outputLock held, since it changes the shared descriptor state. An unset name or a
// failed open falls back to standard error.
int outputDescriptor() {
    if (!outputOpened) {
        outputOpened = true;
        const char *name = getenv("AGENT_TRACE_FILE");
        if (name && *name)
            outputFd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    return outputFd >= 0 ? outputFd : STDERR_FILENO;
}

// Continues after a signal or a partial write; on other errors the rest of the text is dropped.
void writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

namespace fw {

// The body already begins with the function name, so only later lines add it. With prefix "P " and
// function F, the body "F a\nb" becomes "P F a" and "P F + b".
std::string fileLines(const std::string &prefix, const std::string &function, const std::string &body) {
    std::string out;
    size_t start = 0;
    while (true) {
        size_t lf = body.find('\n', start);
        if (start == 0)
            out += prefix + body.substr(0, lf);
        else
            out += prefix + function + " " + kContinuation + body.substr(start, lf - start);
        out += '\n';
        if (lf == std::string::npos) return out;
        start = lf + 1;
    }
}

void lockOutput() { pthread_mutex_lock(&outputLock); }
void unlockOutput() { pthread_mutex_unlock(&outputLock); }

void emit(const FW_TraceRecord &record) {
    lockOutput();
    // The sink runs with outputLock held, and that mutex is not recursive, so tracing from a sink
    // would block on itself.
    if (sink) {
        sink(&record, sinkUser);
    } else {
        std::string body;
        char small[256];
        int n = FW_FormatRecord(&record, small, sizeof small);
        if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
            body.assign(small, static_cast<size_t>(n));
        } else if (n >= 0) {
            // The first call returned the full length, so a buffer of n + 1 bytes holds the record
            // and its NUL.
            std::string big(static_cast<size_t>(n) + 1, '\0');
            FW_FormatRecord(&record, &big[0], n + 1);
            body.assign(big, 0, static_cast<size_t>(n));
        }
        writeAll(outputDescriptor(), fileLines(linePrefix(), record.function ? record.function : "<null>", body));
    }
    unlockOutput();
}

void resetOutput() {
    lockOutput();
    // Standard error is never stored in outputFd, so it is not closed here.
    if (outputFd >= 0) close(outputFd);
    outputFd = -1;
    outputOpened = false;
    unlockOutput();
}

}  // namespace fw

// Both values change under the lock, so emit cannot pair a new sink with the old user pointer.
extern "C" void FW_SetTraceSink(FW_TraceSink newSink, void *user) {
    fw::lockOutput();
    sink = newSink;
    sinkUser = user;
    fw::unlockOutput();
}
