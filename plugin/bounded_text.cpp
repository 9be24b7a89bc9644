/*
 * Each append copies the whole text plus a NUL or nothing, and after one failure all later appends
 * fail too.
 */
#include "plugin/bounded_text.h"

#include <string.h>

namespace dsweep {

BoundedText::BoundedText(char *area, size_t size) : area_(area), size_(size) {
    if (size_ > 0) area_[0] = '\0';
    else overflowed_ = true;
}

bool BoundedText::append(const char *text) { return append(text, text ? strlen(text) : 0); }

bool BoundedText::append(const char *text, size_t length) {
    // length_ stays below size_, so the subtraction cannot wrap; an area of 8 holds 7 characters.
    if (overflowed_ || length >= size_ - length_) {
        overflowed_ = true;
        return false;
    }
    if (length > 0) memcpy(area_ + length_, text, length);
    length_ += length;
    area_[length_] = '\0';
    return true;
}

bool BoundedText::appendChar(char c) { return append(&c, 1); }

}  // namespace dsweep
