#include "provider_client/protocol.h"

#include <stdint.h>
#include <string.h>

#include "util/mem.h"
#include "util/trace.h"

namespace {

const char kSpecials[] = "&<>\"'\n";

// The replacement of one special character.
const char *entityFor(char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: return "&#10;";
    }
}

}  // namespace

void cplib::substituteEntities(const char *text, char **escaped) {
    TRACE_FUNCTION("substituteEntities");
    *escaped = nullptr;
    const char *special = strpbrk(text, kSpecials);
    if (special == nullptr) TRACE_RETURN_VOID();

    // Worst case: every byte becomes a six-byte entity.
    size_t length = strlen(text);
    char *out = nullptr;
    if (length < (SIZE_MAX - 1) / 6) out = static_cast<char *>(zun_malloc(length * 6 + 1));
    if (out == nullptr) {
        TRACE_ERROR_MSG("malloc failed");
        TRACE_RETURN_VOID();
    }
    char *w = out;
    const char *r = text;
    while (special != nullptr) {
        size_t run = static_cast<size_t>(special - r);
        memcpy(w, r, run);
        w += run;
        const char *entity = entityFor(*special);
        size_t n = strlen(entity);
        memcpy(w, entity, n);
        w += n;
        r = special + 1;
        special = strpbrk(r, kSpecials);
    }
    size_t rest = strlen(r);
    memcpy(w, r, rest + 1);
    *escaped = out;
}

bool cplib::appendEscaped(ZUN::String &message, const char *text) {
    if (text == nullptr) return true;
    if (strpbrk(text, kSpecials) == nullptr) {
        message.append(text);
        return true;
    }
    char *escaped = nullptr;
    cplib::substituteEntities(text, &escaped);
    if (escaped == nullptr) return false;
    message.append(escaped);
    zun_free(escaped);
    return true;
}

// A value written raw could carry a quote or a line feed after ">" and so
// break the message and its framing: a value that cannot be escaped takes
// the whole piece back out.
static bool rollBack(ZUN::String &message, int start) {
    if (message.c_str()) message.setLength(start);
    return false;
}

bool cplib::buildInstanceXMLSegment(ZUN::String &message, const char *const *values, int count) {
    int start = message.size();
    message.append("<in><al>");
    for (int i = 0; i < count; ++i) {
        message.append("<a v=\"");
        if (!cplib::appendEscaped(message, values ? values[i] : nullptr)) return rollBack(message, start);
        message.append("\"/>");
    }
    message.append("</al></in>");
    return true;
}

bool cplib::buildActionXMLSegment(ZUN::String &message, const char *const *outputs, int outputCount,
                           const char *const *instances, int instanceCount) {
    int start = message.size();
    for (int i = 0; i < outputCount; ++i) {
        message.append("<output value=\"");
        if (!cplib::appendEscaped(message, outputs ? outputs[i] : nullptr)) return rollBack(message, start);
        message.append('"');
        if (instances != nullptr && i < instanceCount && instances[i] != nullptr) {
            message.append(" inst=\"");
            if (!cplib::appendEscaped(message, instances[i])) return rollBack(message, start);
            message.append('"');
        }
        message.append("/>");
    }
    return true;
}
