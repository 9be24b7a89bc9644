/*
 * Builds the property names the configuration reads and writes, and reduces a section id to the
 * characters a key may hold. One joiner measures the parts in a first pass and copies them in a
 * second, and the mask name is built through it too. The returned texts are fresh blocks that the
 * caller owns, and no state is kept between calls.
 */
#include "config/config_names.h"

#include <stdio.h>
#include <string.h>

#include "util/mem.h"
#include "zun/config_map.h"

char *zconfig::configJoinName(std::initializer_list<const char *> parts) {
    size_t size = 1;
    // Counts a separator for each part, one more than is written: "PC", "TYPE" and "2" reserve 11
    // bytes, while PC_TYPE_2 with its terminator takes 10.
    for (const char *part : parts) size += (part ? strlen(part) : 0) + 1;
    char *name = static_cast<char *>(zun_malloc(size));
    if (!name) return nullptr;
    char *out = name;
    bool first = true;
    for (const char *part : parts) {
        if (!first) *out++ = '_';
        first = false;
        if (part) {
            size_t n = strlen(part);
            memcpy(out, part, n);
            out += n;
        }
    }
    *out = '\0';
    return name;
}

char *zconfig::configIndexText(int index) {
    char digits[16];
    snprintf(digits, sizeof digits, "%d", index);
    return zun_strdup(digits);
}

char *zconfig::configInstancePart(int index) {
    return index >= 1 ? zconfig::configIndexText(index) : zun_strdup(zconfig::kConfigDefaultPart);
}

char *zconfig::configMaskName(const char *name) { return zconfig::configJoinName({name, "ZUN_TRACE"}); }

static bool keptInKey(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
}

char *zconfig::validCharFilter(const char *text) {
    if (!text) return nullptr;
    // Filtering only drops characters, so the source length is enough. "web 1" becomes "web1"; a
    // text with nothing to keep becomes an empty string, not null.
    char *key = static_cast<char *>(zun_malloc(strlen(text) + 1));
    if (!key) return nullptr;
    char *out = key;
    for (const unsigned char *in = reinterpret_cast<const unsigned char *>(text); *in; ++in)
        if (keptInKey(*in)) *out++ = static_cast<char>(*in);
    *out = '\0';
    return key;
}

// The exported name of the filter, for readers of a sectioned source.
char *validCharFilter(const char *text) { return zconfig::validCharFilter(text); }
