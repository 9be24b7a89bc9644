/* A provider written in C that reads its configuration through every
 * lookup, linked against the shared library as providers link it: a lookup
 * that lost its C linkage fails the link.  Run with the environment the
 * test sets (product code P7, DB instances east-1 and "west 2", a DB
 * default PORT and a plain TIMEOUT); exits 1 after naming each wrong
 * answer. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zun/config_lookup.h"
#include "zun/cp.h"

static int failures = 0;

static void expect(const char *what, const char *want, const char *got) {
    int same = want && got ? strcmp(want, got) == 0 : want == got;
    if (!same) {
        printf("%s: want %s, got %s\n", what, want ? want : "(null)", got ? got : "(null)");
        ++failures;
    }
}

/* For the copies the locking lookups return. */
static void expectCopy(const char *what, const char *want, char *got) {
    expect(what, want, got);
    free(got);
}

int main(void) {
    char **keys;
    int count = -1;
    int i;

    /* Environment mode: the process environment answers. */
    expect("cp_GetConfigurationProperty", "30", cp_GetConfigurationProperty("TIMEOUT"));
    expect("cp_GetSubnodeConfigurationProperty", "alpha",
           cp_GetSubnodeConfigurationProperty("HOST", "DB", "east-1"));
    expect("getConfigurationPropertyInternal", "30", getConfigurationPropertyInternal("TIMEOUT"));
    expect("getSubnodeConfigurationPropertyInternal", "5000",
           getSubnodeConfigurationPropertyInternal("PORT", "DB", "west 2"));
    expectCopy("getConfigurationProperty", "30", getConfigurationProperty("TIMEOUT"));
    expectCopy("getSubnodeKey", "west2", getSubnodeKey("P7", "DB", 2));
    expectCopy("getSubnodeIndex", "2", getSubnodeIndex("P7", "west 2", "DB"));
    expectCopy("getSubnodeConfigurationVariable", "alpha",
               getSubnodeConfigurationVariable("P7", "DB", "HOST", "1"));
    expectCopy("getSubnodeConfigurationProperty", "30",
               getSubnodeConfigurationProperty("TIMEOUT", "DB", "east-1"));

    keys = getSubnodeKeys("DB", &count);
    if (count != 2) {
        printf("getSubnodeKeys: want 2 keys, got %d\n", count);
        ++failures;
    } else {
        expect("getSubnodeKeys first", "east-1", keys[0]);
        expect("getSubnodeKeys second", "west2", keys[1]);
    }
    for (i = 0; i < count; ++i) free(keys[i]);
    free(keys);
    freeSubnodeInstanceEnv(getSubnodeInstanceEnv("east-1", "DB"));
    freeSubnodeInstanceEnv(NULL);

    /* Loading a variable switches to the local map, which alone answers
     * from then on. */
    loadAgentEnvironmentVariable("ZUN_PRODUCT_CODE");
    expectCopy("getConfigurationProperty after the load", "P7",
               getConfigurationProperty("ZUN_PRODUCT_CODE"));
    expect("cp_GetConfigurationProperty after the load", NULL,
           cp_GetConfigurationProperty("TIMEOUT"));

    return failures == 0 ? 0 : 1;
}
