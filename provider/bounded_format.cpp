/*
 * Writes text into the caller's buffers within their capacity, either refusing what does not fit
 * or cutting it.
 */
#include "provider/bounded_format.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

bool gm_format(char *buffer, size_t capacity, const char *format, ...) {
    if (capacity == 0) return false;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, capacity, format, args);
    va_end(args);
    // vsnprintf returns the full length without the terminator: at capacity 8, a result of 8 has
    // lost a byte.
    if (n < 0 || static_cast<size_t>(n) >= capacity) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

void gm_copy_cut(char *buffer, size_t capacity, const char *text) {
    if (capacity == 0) return;
    size_t n = strnlen(text, capacity - 1);
    memcpy(buffer, text, n);
    buffer[n] = '\0';
}
