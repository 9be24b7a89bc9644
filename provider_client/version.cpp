// The library's version and the names of its return codes.
#include <stddef.h>

#include "zun/cp.h"

#define CP_TEXT_(x) #x
// The extra level lets the argument expand before # turns it into text; CP_TEXT_ alone would yield
// the macro's name instead of its number.
#define CP_NUMBER_TEXT_(x) CP_TEXT_(x)

extern "C" const char *cp_GetVersion(void) {
    return CP_NUMBER_TEXT_(CP_VERSION_MAJOR) "." CP_NUMBER_TEXT_(CP_VERSION_MINOR) "." CP_NUMBER_TEXT_(
        CP_VERSION_PATCH);
}

extern "C" const char *cp_ReturnCodeName(int rc) {
// Here # takes the argument unexpanded, so the text is the code's own name, not its value.
#define CP_CODE_(code) {code, #code}
    static const struct {
        int code;
        const char *name;
    } names[] = {
        CP_CODE_(CP_OK),          CP_CODE_(CP_ERR_NO_PORT),        CP_CODE_(CP_ERR_CONNECT),
        CP_CODE_(CP_ERR_STATE),   CP_CODE_(CP_ERR_WRITE),          CP_CODE_(CP_ERR_UNKNOWN_HANDLE),
        CP_CODE_(CP_ERR_NOT_OUTSTANDING), CP_CODE_(CP_ERR_NO_MEMORY),
    };
#undef CP_CODE_
    for (const auto &entry : names)
        if (entry.code == rc) return entry.name;
    // A code outside the table has no name, so callers must expect NULL.
    return NULL;
}
