// A provider's own C++ classes named like the library's, with vtables and
// inline code: the library's copies must neither replace them nor be
// replaced.  At exit they must still behave as this file says, else the
// exit status is 4.
#include <unistd.h>

class HashMap {
public:
    virtual ~HashMap() {}
    virtual int size() const { return 99; }
};

namespace ZUN {
class String {
public:
    virtual ~String() {}
    virtual int length() const { return 5; }
};
}  // namespace ZUN

static void check_own_classes() __attribute__((destructor));
static void check_own_classes() {
    static HashMap map;
    ZUN::String text;
    const HashMap *seen = &map;
    if (seen->size() != 99 || text.length() != 5) _exit(4);
}
