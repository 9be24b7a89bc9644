#include "provider/slide_tail.h"

#include <string.h>

void gm_slide_tail(char *text, unsigned pos, long shift) {
    if (shift == 0) return;
    char *from = text + pos;
    size_t count = strlen(from) + 1;  // with the terminator
    if (shift > 0) {
        // Backwards from the terminator, so that overlapping ranges survive.
        for (size_t i = count; i-- > 0;) from[i + static_cast<size_t>(shift)] = from[i];
    } else {
        char *to = from - static_cast<size_t>(-shift);
        for (size_t i = 0; i < count; ++i) to[i] = from[i];
    }
}
