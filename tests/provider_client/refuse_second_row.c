/* Linked in front of the client library with --wrap=cp_SetAttributeValues:
 * the second row a provider gives is refused as a library out of memory
 * refuses it; every other row goes to the library. */
#include "zun/cp.h"

int __real_cp_SetAttributeValues(char *const *values, int count, const char *id);
int __wrap_cp_SetAttributeValues(char *const *values, int count, const char *id);

int __wrap_cp_SetAttributeValues(char *const *values, int count, const char *id) {
    static int rows;
    if (++rows == 2) return CP_ERR_NO_MEMORY;
    return __real_cp_SetAttributeValues(values, count, id);
}
