/*
 * Builds the XML pieces of messages, with every value passed through appendEscaped. Plain text is
 * appended directly; only a value with a special character takes the detour through an allocated
 * copy from substituteEntities. A value that cannot be escaped makes a builder cut the message
 * back to its starting length and return false. An append that fails is not in the return value:
 * callers also check message.failed().
 */
#include "provider_client/protocol.h"

#include <stdint.h>
#include <string.h>

#include "provider_client/escape_scan.h"
#include "util/mem.h"
#include "util/trace.h"

namespace {

// The replacement of one special character.
const char *entityFor(char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    // Callers pass only a stop that is not NUL, so what is left here is the line feed.
    default: return "&#10;";
    }
}

}  // namespace

// A null *escaped means either nothing to escape or no memory; appendEscaped rules out the first
// by scanning beforehand. Otherwise the caller owns the copy and frees it with zun_free.
void cplib::substituteEntities(const char *text, char **escaped) {
    TRACE_FUNCTION("substituteEntities");
    *escaped = nullptr;
    const char *special = text + plainRun(text);
    if (*special == '\0') TRACE_RETURN_VOID();

    // Worst case: every byte becomes a six-byte entity.
    size_t length = static_cast<size_t>(special - text) + strlen(special);
    char *out = nullptr;
    // Dividing the limit keeps length * 6 + 1 from wrapping. For a<b the length is 3, so 19 bytes
    // are asked for and 7 used, NUL included.
    if (length < (SIZE_MAX - 1) / 6) out = static_cast<char *>(zun_malloc(length * 6 + 1));
    if (out == nullptr) {
        TRACE_ERROR_MSG("malloc failed");
        TRACE_RETURN_VOID();
    }
    char *w = out;
    const char *r = text;
    for (;;) {
        size_t run = static_cast<size_t>(special - r);
        memcpy(w, r, run);
        w += run;
        // Tested after the copy, so the plain tail behind the last special is not dropped.
        if (*special == '\0') break;
        const char *entity = entityFor(*special);
        size_t n = strlen(entity);
        memcpy(w, entity, n);
        w += n;
        r = special + 1;
        special = r + plainRun(r);
    }
    *w = '\0';
    *escaped = out;
}

bool cplib::appendEscaped(ZUN::String &message, const char *text) {
    // A null value adds nothing, which leaves an empty attribute in the builders below.
    if (text == nullptr) return true;
    size_t plain = plainRun(text);
    if (text[plain] == '\0') {
        // Measured once; a text past the int range is lost as append loses it.
        if (plain < static_cast<size_t>(INT32_MAX))
            message.append(text, static_cast<int>(plain));
        else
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

// A value written raw could carry a quote or a line feed after ">" and so
// break the message and its framing: a value that cannot be escaped takes
// the whole piece back out.
static bool rollBack(ZUN::String &message, int start) {
    if (!message.failed()) message.setLength(start);
    return false;
}

// For a<b& the extra is 3 + 4 = 7: the four bytes become eleven.
size_t cplib::entityGrowth(const char *text) {
    size_t extra = 0;
    for (const char *p = text + plainRun(text); *p; p += 1 + plainRun(p + 1))
        extra += strlen(entityFor(*p)) - 1;
    return extra;
}

bool cplib::buildInstanceXMLSegment(ZUN::String &message, const char *const *values, int count) {
    int start = message.size();
    message.append("<in><al>");
    for (int i = 0; i < count; ++i) {
        message.append("<a v=\"");
        if (!appendEscaped(message, values ? values[i] : nullptr)) return rollBack(message, start);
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
        if (!appendEscaped(message, outputs ? outputs[i] : nullptr)) return rollBack(message, start);
        message.append('"');
        // The inst attribute is left out when this output has no instance, either past
        // instanceCount or null.
        if (instances != nullptr && i < instanceCount && instances[i] != nullptr) {
            message.append(" inst=\"");
            if (!appendEscaped(message, instances[i])) return rollBack(message, start);
            message.append('"');
        }
        message.append("/>");
    }
    return true;
}
