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

// Appends an attribute value: escaped when it has to be, as it is when it
// needs no escaping or the escaped copy could not be had.
void appendValue(ZUN::String &message, const char *text) {
    if (text == nullptr) return;
    char *escaped = nullptr;
    substituteEntities(text, &escaped);
    message.append(escaped ? escaped : text);
    zun_free(escaped);
}

}  // namespace

void substituteEntities(const char *text, char **escaped) {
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

bool appendEscaped(ZUN::String &message, const char *text) {
    if (text == nullptr) return true;
    if (strpbrk(text, kSpecials) == nullptr) {
        message.append(text);
        return true;
    }
    char *escaped = nullptr;
    substituteEntities(text, &escaped);
    if (escaped == nullptr) return false;
    message.append(escaped);
    zun_free(escaped);
    return true;
}

void buildInstanceXMLSegment(ZUN::String &message, const char *const *values, int count) {
    message.append("<in><al>");
    for (int i = 0; i < count; ++i) {
        message.append("<a v=\"");
        appendValue(message, values ? values[i] : nullptr);
        message.append("\"/>");
    }
    message.append("</al></in>");
}

void buildActionXMLSegment(ZUN::String &message, const char *const *outputs, int outputCount,
                           const char *const *instances, int instanceCount) {
    for (int i = 0; i < outputCount; ++i) {
        message.append("<output value=\"");
        appendValue(message, outputs ? outputs[i] : nullptr);
        message.append('"');
        if (instances != nullptr && i < instanceCount && instances[i] != nullptr) {
            message.append(" inst=\"");
            appendValue(message, instances[i]);
            message.append('"');
        }
        message.append("/>");
    }
}
