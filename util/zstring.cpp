#include "util/zstring.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "util/mapped_block.h"
#include "util/mem.h"

namespace ZUN {

namespace {

// Largest capacity whose block (capacity + terminator) still fits an int.
const int64_t kMaxCapacity = INT_MAX - 1;

// strlen s into *n; false when no string could hold that many characters.
bool fittingLength(const char *s, int *n) {
    size_t len = strlen(s);
    if (len > static_cast<size_t>(kMaxCapacity)) return false;
    *n = static_cast<int>(len);
    return true;
}

}  // namespace

void String::init(int n) {
    capacity_ = n;
    length_ = 0;
    percentIncrement_ = 0;
    mapped_ = 0;
    text_ = nullptr;
    if (n > kMaxCapacity) return;
    size_t bytes = static_cast<size_t>(n) + 1;
    text_ = bytes >= kMappedBlockFrom ? takeMappedBlock(bytes, &mapped_)
                                      : static_cast<char *>(zun_malloc(bytes));
    if (text_) text_[0] = '\0';
}

// Once the text is lost it stays lost: a later realloc(null) would hand back
// a block without the content that length still counts.
bool String::resizeBlock(int64_t capacity) {
    if (!text_) return false;
    if (capacity > kMaxCapacity) {
        lose();
        return false;
    }
    size_t bytes = static_cast<size_t>(capacity) + 1;
    char *block;
    if (mapped_) {
        block = growMappedBlock(text_, &mapped_, bytes);
    } else if (bytes >= kMappedBlockFrom) {
        // Copied once, on the way into a mapping; from there on growth moves
        // page tables, not bytes.
        size_t mapped = 0;
        block = takeMappedBlock(bytes, &mapped);
        if (block) {
            size_t kept = static_cast<size_t>(capacity_) + 1;
            memcpy(block, text_, kept < bytes ? kept : bytes);
            zun_free(text_);
            mapped_ = mapped;
        }
    } else {
        block = static_cast<char *>(zun_realloc(text_, bytes));
    }
    if (!block) {
        lose();
        return false;
    }
    text_ = block;
    capacity_ = static_cast<int>(capacity);
    return true;
}

void String::releaseBlock() {
    // Writes stay below the capacity (an assignment may lower the count
    // below what an earlier text used: those pages then stay until reuse).
    if (mapped_)
        releaseMappedBlock(text_, mapped_, static_cast<size_t>(capacity_) + 1);
    else
        zun_free(text_);
    mapped_ = 0;
}

void String::lose() {
    releaseBlock();
    text_ = nullptr;
}

bool String::grow(int k) { return resizeBlock(static_cast<int64_t>(capacity_) + k); }

bool String::ensureExactly(int64_t need) {
    if (capacity_ >= need) return text_ != nullptr;
    return resizeBlock(need);
}

String::String() { init(31); }

String::String(int n) { init(n); }

String::String(const char *s) {
    int len = 0;
    if (s && !fittingLength(s, &len)) {
        init(0);
        lose();
        return;
    }
    init(len);
    if (text_) {
        memcpy(text_, s ? s : "", static_cast<size_t>(len) + 1);
        length_ = len;
    }
}

String::String(const char *s, int n) {
    int count = s ? static_cast<int>(strnlen(s, static_cast<size_t>(n))) : 0;
    init(count);
    if (text_) {
        memcpy(text_, s ? s : "", static_cast<size_t>(count));
        text_[count] = '\0';
        length_ = count;
    }
}

String::String(const String &o) {
    init(o.capacity_);
    if (text_ && o.text_) {
        memcpy(text_, o.text_, static_cast<size_t>(o.length_) + 1);
        length_ = o.length_;
    }
}

String::~String() { releaseBlock(); }

String &String::operator=(const String &o) {
    if (this == &o) return *this;
    if (!ensureExactly(o.capacity_)) return *this;
    if (o.text_) {
        memcpy(text_, o.text_, static_cast<size_t>(o.length_) + 1);
        length_ = o.length_;
    } else {
        text_[0] = '\0';
        length_ = 0;
    }
    // A larger block keeps its size; the string counts o's capacity.
    capacity_ = o.capacity_;
    return *this;
}

void String::copy(const char *s) {
    if (!s) {
        if (text_) {
            text_[0] = '\0';
            length_ = 0;
        }
        return;
    }
    int len;
    if (!fittingLength(s, &len)) {
        lose();
        return;
    }
    copy(s, len);
}

void String::copy(const char *s, int n) {
    int count = s ? static_cast<int>(strnlen(s, static_cast<size_t>(n))) : 0;
    if (!ensureExactly(count)) return;
    memmove(text_, s ? s : "", static_cast<size_t>(count));
    text_[count] = '\0';
    length_ = count;
}

void String::append(int c) {
    if (length_ == capacity_ && !grow(32)) return;
    if (!text_) return;
    text_[length_++] = static_cast<char>(c);
    text_[length_] = '\0';
}

void String::append(const char *s) {
    if (!s) return;
    int len;
    if (!fittingLength(s, &len)) {
        lose();
        return;
    }
    append(s, len);
}

void String::append(const char *s, int n) {
    if (!s) return;
    // Grows when the result would merely fill the block, too.
    if (static_cast<int64_t>(length_) + n >= capacity_ && !grow(n)) return;
    if (!text_) return;
    memcpy(text_ + length_, s, static_cast<size_t>(n));
    length_ += n;
    text_[length_] = '\0';
}

void String::appendItoa(int v) {
    char digits[16];
    snprintf(digits, sizeof digits, "%d", v);
    append(digits);
}

void String::appendXtoa(unsigned char b) {
    char digits[4];
    snprintf(digits, sizeof digits, "%02X", b);
    append(digits);
}

void String::setLength(int n) {
    if (!ensureExactly(n)) return;
    length_ = n;
    text_[n] = '\0';
}

void String::reserve(int n) {
    if (capacity_ >= n) return;
    int64_t capacity = n + (static_cast<int64_t>(n) * percentIncrement_ + 50) / 100;
    // An increment that would pass the int range gives way, so that texts
    // up to the largest capacity still grow; n itself past it fails.
    if (capacity > kMaxCapacity && n <= kMaxCapacity) capacity = kMaxCapacity;
    resizeBlock(capacity);
}

void String::setPercentIncrement(int p) { percentIncrement_ = p < 0 ? 0 : p; }

void String::toUpper() {
    if (!text_) return;
    for (int i = 0; i < length_; ++i) {
        if (text_[i] >= 'a' && text_[i] <= 'z') text_[i] = static_cast<char>(text_[i] - 'a' + 'A');
    }
}

bool String::inRange(int from) const { return text_ && from >= 0 && from < length_; }

int String::indexOf(int c, int from) const {
    if (!inRange(from)) return -1;
    char wanted = static_cast<char>(c);
    for (const char *p = text_ + from; *p; ++p) {
        if (*p == wanted) return static_cast<int>(p - text_);
    }
    return -1;
}

int String::indexOf(const char *p, int from) const {
    if (!inRange(from)) return -1;
    const char *found = strstr(text_ + from, p);
    return found ? static_cast<int>(found - text_) : -1;
}

int String::findFirstOf(const char *set, int from) const {
    if (!inRange(from)) return -1;
    int run = static_cast<int>(strcspn(text_ + from, set));
    return run < length_ - from ? from + run : -1;
}

int String::findFirstNotOf(const char *set, int from) const {
    if (!inRange(from)) return -1;
    int run = static_cast<int>(strspn(text_ + from, set));
    return run < length_ - from ? from + run : -1;
}

String String::substr(int from) const {
    if (!inRange(from)) return String();
    return String(text_ + from);
}

String String::substr(int from, int n) const {
    if (!inRange(from)) return String();
    return String(text_ + from, n);
}

}  // namespace ZUN
