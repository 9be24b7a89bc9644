/*
 * Registers itself as the framework's trace sink while it lives and keeps a copy of each record it
 * is given. The queries go through records(), which copies the list under the lock, so they filter
 * and format without holding up threads that trace.
 */
#include "tests/support/trace_capture.h"

#include "platform/framework/framework_control.h"

namespace testsupport {

struct TraceCapture::Hold {
    explicit Hold(pthread_mutex_t &m) : m_(m) { pthread_mutex_lock(&m_); }
    ~Hold() { pthread_mutex_unlock(&m_); }
    pthread_mutex_t &m_;
};

TraceCapture::TraceCapture(const char *levels) {
    pthread_mutex_init(&lock_, nullptr);
    // The mutex must be ready before this, since sink locks it for the first record.
    FW_SetTraceSink(&TraceCapture::sink, this);
    FW_SetLevels(levels ? levels : "all");
}

TraceCapture::~TraceCapture() {
    FW_SetTraceSink(nullptr, nullptr);
    FW_SetLevels(nullptr);
    pthread_mutex_destroy(&lock_);
}

void TraceCapture::sink(const FW_TraceRecord *record, void *user) {
    TraceCapture *self = static_cast<TraceCapture *>(user);
    // A null function or text becomes "", as a std::string cannot be built from null. Copying
    // before the lock keeps the hold short.
    TraceRecord copy{record->function ? record->function : "", record->kind, record->line,
                     record->value, record->text ? record->text : ""};
    Hold hold(self->lock_);
    self->records_.push_back(std::move(copy));
}

std::vector<TraceRecord> TraceCapture::records() const {
    Hold hold(lock_);
    return records_;
}

std::vector<std::string> TraceCapture::messages() const {
    std::vector<std::string> texts;
    for (const TraceRecord &r : records())
        if (r.kind == FW_RECORD_MESSAGE) texts.push_back(r.text);
    return texts;
}

std::vector<std::string> TraceCapture::messages(const std::string &function) const {
    std::vector<std::string> texts;
    for (const TraceRecord &r : records())
        if (r.kind == FW_RECORD_MESSAGE && r.function == function) texts.push_back(r.text);
    return texts;
}

bool TraceCapture::contains(const std::string &substring) const {
    for (const TraceRecord &r : records())
        if (r.text.find(substring) != std::string::npos) return true;
    return false;
}

std::string TraceCapture::all() const {
    std::string out;
    for (const TraceRecord &r : records()) {
        FW_TraceRecord view{r.function.c_str(), r.line, r.kind, r.value, r.text.c_str()};
        // The first call only asks for the length. The string gets one byte more for the
        // terminator, which the resize drops again; a record with a negative length is left out.
        int n = FW_FormatRecord(&view, nullptr, 0);
        if (n < 0) continue;
        std::string line(static_cast<size_t>(n) + 1, '\0');
        FW_FormatRecord(&view, &line[0], n + 1);
        line.resize(static_cast<size_t>(n));
        out += line;
        out += '\n';
    }
    return out;
}

void TraceCapture::clear() {
    Hold hold(lock_);
    records_.clear();
}

}  // namespace testsupport
