#include "util/xml_parser.h"

#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "util/mem.h"
#include "util/number.h"

HashMap EMPTY_ATTRS;

XMLHandler::~XMLHandler() {}
void XMLHandler::startElement(const char *, const HashMap &) {}
void XMLHandler::endElement(const char *) {}
void XMLHandler::characters(const char *) {}
void XMLHandler::fatalError(const char *) {}

namespace {

// Formats the message into a heap text and reports it; without memory the
// message still arrives, cut to a stack buffer.
void reportFormatted(XMLHandler *handler, const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    char *message = length < 0 ? nullptr : static_cast<char *>(zun_malloc(static_cast<size_t>(length) + 1));
    if (message) {
        vsnprintf(message, static_cast<size_t>(length) + 1, format, again);
        handler->fatalError(static_cast<const char *>(message));
        zun_free(message);
    } else {
        char fallback[256];
        vsnprintf(fallback, sizeof fallback, format, again);
        handler->fatalError(static_cast<const char *>(fallback));
    }
    va_end(again);
}

void report(XMLHandler *handler, const char *message) {
    if (handler) handler->fatalError(message);
}

// "%x" as scanf reads it (space, sign, 0x prefix), saturating where the
// number leaves 32 bits; only the low 8 bits are kept.
unsigned char hexReference(const char *digits) {
    char *end;
    errno = 0;
    unsigned long long v = strtoull(digits, &end, 16);
    if (end == digits) return 0;
    const char *sign = digits;
    while (*sign == ' ' || (*sign >= '\t' && *sign <= '\r')) ++sign;
    unsigned long long magnitude = *sign == '-' ? 0 - v : v;
    if (errno == ERANGE || magnitude > UINT32_MAX) return 0xFF;
    return static_cast<unsigned char>(v & 0xFF);
}

// A decimal number as atoi reads it, clamped to the int range.
unsigned char decimalReference(const char *digits) {
    int v;
    zun_read_int(digits, &v);
    return static_cast<unsigned char>(static_cast<unsigned>(v) & 0xFF);
}

bool decodeEntity(XMLHandler *handler, const char *name, char *out) {
    static const struct {
        const char *name;
        char c;
    } named[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto &n : named) {
        if (strcmp(name, n.name) == 0) {
            *out = n.c;
            return true;
        }
    }
    if (name[0] == '#' && name[1] != '\0') {
        *out = static_cast<char>(name[1] == 'x' ? hexReference(name + 2) : decimalReference(name + 1));
        return true;
    }
    if (handler) handler->fatalError("Unrecognized entity: %s", name);
    return false;
}

}  // namespace

void XMLHandler::fatalError(const char *format, const char *a) { reportFormatted(this, format, a); }

void XMLHandler::fatalError(const char *format, const char *a, const char *b) {
    reportFormatted(this, format, a, b);
}

// One pass: a read and a write cursor, each byte moved once.  The bytes up
// to the terminator are those of decoding entity by entity and moving the
// rest of the text left each time, on the error paths too.
bool replaceEntities(XMLHandler *handler, char *text) {
    char *first = strchr(text, '&');
    if (!first) return true;  // most texts: nothing to move
    char *end = first + strlen(first);
    char *r = first;
    char *w = first;
    bool ok = true;
    for (;;) {
        char *amp = static_cast<char *>(memchr(r, '&', static_cast<size_t>(end - r)));
        if (!amp) break;
        // No ";" after this "&" means none after any later one either.
        char *semi = static_cast<char *>(memchr(amp + 1, ';', static_cast<size_t>(end - amp - 1)));
        if (!semi) break;
        if (semi == amp + 1) {
            report(handler, "Entity name cannot be empty");
            ok = false;
            break;
        }
        size_t run = static_cast<size_t>(amp - r);
        memmove(w, r, run);
        w += run;
        r = amp;
        *semi = '\0';
        char decoded;
        if (!decodeEntity(handler, amp + 1, &decoded)) {
            ok = false;
            break;
        }
        *w++ = decoded;  // not decoded again
        r = semi + 1;
    }
    memmove(w, r, static_cast<size_t>(end - r) + 1);
    return ok;
}

Parser::Parser(XMLHandler *handler)
    : handler_(handler), elements_(elementSlots_, 10),
      attributes_(attributeBuckets_, 64, attributePool_, 16) {}

Parser::~Parser() {}

bool Parser::parse(char *text) {
    bool ok = parseAll(text);
    elements_.clear();
    attributes_.clear();
    return ok;
}

bool Parser::fail(const char *message) {
    report(handler_, message);
    return false;
}

void Parser::emptyElement(const char *name) {
    if (!handler_) return;
    handler_->startElement(name, EMPTY_ATTRS);
    handler_->endElement(name);
}

void Parser::openElement(char *name, const HashMap &attributes) {
    if (handler_) handler_->startElement(name, attributes);
    elements_.add(name);
}

bool Parser::parseAll(char *text) {
    char *cursor = text;
    char *end = text + strlen(text);
    while (cursor < end) {
        char *open = strchr(cursor, '<');
        if (!open) {
            if (elements_.getCount() == 0) return true;  // trailing text is ignored
            if (handler_) handler_->fatalError("Missing end tag for element: %s", static_cast<const char *>(elements_.peek()));
            return false;
        }
        if (open > cursor && handler_) {
            *open = '\0';
            if (!replaceEntities(handler_, cursor)) return false;
            handler_->characters(cursor);
        }
        cursor = open + 1;

        if (strncmp(cursor, "!--", 3) == 0) {
            char *close = strstr(cursor + 3, "-->");
            if (!close) return fail("Unfinished comment found");
            cursor = close + 3;
            continue;
        }
        if (*cursor == '?') {
            char *close = strstr(cursor + 1, "?>");
            if (!close) return fail("Unfinished declaration found");
            cursor = close + 2;
            continue;
        }
        if (!parseTag(cursor, end)) return false;
    }
    return true;
}

// cursor is just after "<"; on success it is moved past the tag.
bool Parser::parseTag(char *&cursor, char *end) {
    char *name = cursor;
    char *stop = name + strcspn(name, " />");
    if (stop == end) return fail("Cannot find end of tag");
    // An empty name: read again so that an end tag's "/" starts the name.
    if (stop == name) stop = name + strcspn(name, " >");

    if (*stop == '/') {
        if (stop[1] != '>') return fail("Incorrect end of tag");
        *stop = '\0';
        emptyElement(name);
        cursor = stop + 2;
        return true;
    }
    if (*stop == '>') {
        *stop = '\0';
        cursor = stop + 1;
        if (name[0] != '/') {
            openElement(name, EMPTY_ATTRS);
            return true;
        }
        const char *closing = name + 1;
        if (elements_.getCount() == 0) return fail("Unbalanced end tag found:");
        const char *open = static_cast<const char *>(elements_.pop());
        if (strcmp(closing, open) != 0) {
            if (handler_) handler_->fatalError("Mismatched end tag found: %s != %s", closing, open);
            return false;
        }
        if (handler_) handler_->endElement(closing);
        return true;
    }
    // A space, or the end of the text after the second scan.
    char *attributes = stop == end ? end : stop + 1;
    *stop = '\0';
    if (name[0] == '/') return fail("Element ending tags cannot have attributes");
    bool ok = parseAttributes(name, attributes, cursor);
    attributes_.clear();
    return ok;
}

bool Parser::parseAttributes(char *name, char *p, char *&cursor) {
    for (;;) {
        while (*p == ' ') ++p;
        if (*p == '\0') return fail("Cannot find end of tag or start of attribute");
        if (*p == '>') {
            openElement(name, attributes_);
            cursor = p + 1;
            return true;
        }
        if (*p == '/') {
            if (p[1] != '>') return fail("Incorrect end of tag found");
            // Handlers copy what they keep: the map is empty by the end event.
            if (handler_) handler_->startElement(name, attributes_);
            attributes_.clear();
            if (handler_) handler_->endElement(name);
            cursor = p + 2;
            return true;
        }
        // The name runs to the next "=", spaces and all.
        char *attribute = p;
        char *equals = strchr(p, '=');
        if (!equals) return fail("Cannot find start of attribute value");
        if (equals[1] != '"') return fail("Attribute value does not start with quote");
        char *value = equals + 2;
        char *quote = strchr(value, '"');
        if (!quote) return fail("Cannot find end of attribute value");
        *equals = '\0';
        *quote = '\0';
        if (!replaceEntities(handler_, value)) return false;
        attributes_.put(attribute, value);
        p = quote + 1;
    }
}
