// Bounded text formatting for the provider's fixed buffers.
#ifndef GM_PROVIDER_BOUNDED_FORMAT_H
#define GM_PROVIDER_BOUNDED_FORMAT_H

#include <stddef.h>

// Formats into buffer of capacity bytes.  True only when the whole text fit;
// otherwise the buffer holds an empty text, never a cut one (a cut path
// names another file).
bool gm_format(char *buffer, size_t capacity, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Copies at most capacity - 1 bytes of text and terminates: for values whose
// copy limit is part of their meaning.
void gm_copy_cut(char *buffer, size_t capacity, const char *text);

#endif
