// ZUN::String: the growable, NUL-terminated byte buffer in which protocol
// messages are built and received and variable names are composed.
//
// Plain bytes: positions and lengths count bytes, no encoding is assumed.
// Growth follows fixed rules that callers can observe (capacities matter to
// the response buffers).  No operation reports failure: when a block cannot
// be had the string is left with a null text, and writes are skipped; callers
// that must know ask failed().  A lost text stays lost (later
// growth does not bring it back), and a capacity that would not fit an int
// together with its terminator counts as a failed allocation (a
// reservation's increment gives way to the largest capacity that fits).
// Blocks past a size live in mappings of their own (util/mapped_block.h).
//
// Counts (n) and positions must not be negative.
#ifndef ZUN_UTIL_ZSTRING_H
#define ZUN_UTIL_ZSTRING_H

#include <stddef.h>
#include <stdint.h>

namespace ZUN {

class String {
public:
    String();                        // empty, capacity 31
    explicit String(int n);          // empty, capacity n
    String(const char *s);           // copy; capacity = length; null gives capacity 0
    String(const char *s, int n);    // first min(n, strlen s) characters
    String(const String &o);         // o's capacity and text; percent increment 0
    virtual ~String();

    String &operator=(const String &o);

    const char *c_str() const { return text_; }
    // The text was lost (a block could not be had); c_str() is null.
    bool failed() const { return text_ == nullptr; }
    char *data() { return text_; }
    int size() const { return length_; }
    int capacity() const { return capacity_; }
    int percentIncrement() const { return percentIncrement_; }

    void copy(const char *s);
    void copy(const char *s, int n);
    void append(int c);                    // one character, its low byte
    void append(const char *s);            // null does nothing
    void append(const char *s, int n);     // s must have at least n characters
    void appendItoa(int v);                // printf "%d"
    void appendXtoa(unsigned char b);      // printf "%02X"
    void setLength(int n);
    void reserve(int n);
    void setPercentIncrement(int p);       // negative is stored as 0
    void toUpper();

    // -1 when not found, or when from is outside 0 .. size()-1.
    int indexOf(int c, int from = 0) const;
    int indexOf(const char *p, int from = 0) const;
    int findFirstOf(const char *set, int from) const;
    int findFirstNotOf(const char *set, int from) const;
    String substr(int from) const;
    String substr(int from, int n) const;

private:
    void init(int n);
    bool grow(int k);
    bool ensureExactly(int64_t need);
    bool resizeBlock(int64_t capacity);
    void lose();
    void releaseBlock();
    bool inRange(int from) const;

    char *text_;
    int length_;
    int capacity_;
    int percentIncrement_;
    size_t mapped_;  // bytes of the block's mapping; 0 for a heap block
};

}  // namespace ZUN

#endif
