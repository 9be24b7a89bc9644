#include "tools/agent_sim/provider_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace agentsim {

namespace {

// The first and last lines held back are kept at most this long.
const size_t kKeptLine = 400;
const size_t kLongestLine = 65536;

std::string kept(const std::string &line) {
    return line.size() <= kKeptLine ? line : line.substr(0, kKeptLine) + "...";
}

}  // namespace

ProviderOutput::~ProviderOutput() {
    for (int fd : pipe_)
        if (fd >= 0) close(fd);
}

bool ProviderOutput::open(std::string &error) {
    if (pipe2(pipe_, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + strerror(errno);
        return false;
    }
    fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
    return true;
}

void ProviderOutput::closeWriteEnd() {
    if (pipe_[1] >= 0) close(pipe_[1]);
    pipe_[1] = -1;
}

void ProviderOutput::takeLine(const std::string &line) {
    if (limit_ == 0 || shown_ < limit_) {
        ++shown_;
        fwrite(line.data(), 1, line.size(), live_);
        fputc('\n', live_);
        return;
    }
    if (held_.lines++ == 0) held_.first = kept(line);
    held_.last = kept(line);
}

bool ProviderOutput::readAvailable() {
    if (pipe_[0] < 0) return false;
    char buf[65536];
    // A bounded number of reads, so that a provider that writes as fast as
    // we read cannot keep the session from its time limits.
    for (int reads = 0; reads < 16; ++reads) {
        ssize_t n = read(pipe_[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;  // nothing more for now
        if (n == 0) {
            close(pipe_[0]);
            pipe_[0] = -1;
            break;
        }
        size_t start = 0;
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
            if (buf[i] != '\n') continue;
            partial_.append(buf + start, i - start);
            takeLine(partial_);
            partial_.clear();
            start = i + 1;
        }
        // Output without line ends counts as lines of a bounded length.
        partial_.append(buf + start, static_cast<size_t>(n) - start);
        if (partial_.size() >= kLongestLine) {
            takeLine(partial_);
            partial_.clear();
        }
    }
    fflush(live_);
    return pipe_[0] >= 0;
}

const HeldBack &ProviderOutput::finish() {
    closeWriteEnd();
    // The provider is gone; what it started may still hold the pipe open,
    // so only what is there now is read.
    readAvailable();
    if (!partial_.empty()) takeLine(partial_);
    partial_.clear();
    fflush(live_);
    return held_;
}

}  // namespace agentsim
