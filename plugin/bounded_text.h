// A text built in a caller's fixed area.  An append that would not fit
// leaves the text as it was and marks it overflowed, so a text that lost
// bytes can never be mistaken for a whole one.
#ifndef ZUN_PLUGIN_BOUNDED_TEXT_H
#define ZUN_PLUGIN_BOUNDED_TEXT_H

#include <stddef.h>

namespace dsweep {

// Sizes of the areas texts are built in.
constexpr size_t kLineArea = 4096;  // command line, CLASSPATH, PATH, jar directory
constexpr size_t kShortArea = 256;  // Java home, a jar's path, a directory check, base jar directory

class BoundedText {
public:
    BoundedText(char *area, size_t size);

    // False, and the text unchanged, when it would not fit (NUL included).
    bool append(const char *text);
    bool append(const char *text, size_t length);
    bool appendChar(char c);

    const char *text() const { return area_; }
    size_t length() const { return length_; }
    // True once any append did not fit.
    bool overflowed() const { return overflowed_; }

private:
    char *area_;
    size_t size_;
    size_t length_ = 0;
    bool overflowed_ = false;
};

}  // namespace dsweep

#endif
