/* A provider's own globals named like internals of the client library.
 * Linked beside the example provider against libzun_cp.a: the link must
 * succeed, and at exit these must still be the provider's own (the library
 * neither replaced them nor called them), else the exit status is 3. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int configMap = 7;
const char *EMPTY_ATTRS = "provider";
static int ownAllocations;

void *zun_malloc(size_t size) {
    ++ownAllocations;
    return malloc(size);
}

char *zun_strdup(const char *text) {
    (void)text;
    return NULL;
}

int FW_SetLevels(const char *levels) {
    return levels != NULL ? 41 : 42;
}

static void check_own_names(void) __attribute__((destructor));
static void check_own_names(void) {
    if (configMap != 7 || strcmp(EMPTY_ATTRS, "provider") != 0 || ownAllocations != 0 ||
        zun_strdup("x") != NULL || FW_SetLevels(NULL) != 42)
        _exit(3);
}
