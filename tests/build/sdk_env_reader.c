/* A C provider that reads one subnode environment through the library:
 * the agent's variables of two DB instances are loaded into the
 * configuration, then instance west 2's environment is looked up by name
 * and walked.  Prints what it read, sorted, on standard output. */
#define _POSIX_C_SOURCE 200112L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zun/config_lookup.h"

/* The number in a name ties it to an instance: HOST is alpha for 1 and beta for 2. Instance 2 has
   both the label west2 and the section id "west 2"; main looks it up by the latter. */
static const char *const agentVariables[][2] = {
    {"ZUN_PRODUCT_CODE", "P7"},   {"P7_DB_COUNT", "2"},         {"P7_DB_IDLABEL_1", "east-1"},
    {"P7_DB_HOST_1", "alpha"},    {"P7_DB_IDLABEL_2", "west2"}, {"P7_DB_SECTIONID_2", "west 2"},
    {"P7_DB_HOST_2", "beta"},     {"P7_DB_PORT_DEFAULT", "5000"},
};

#define MAX_LINES 16
/* What one walk gathers. With stopAfter 0 the walk runs to its end; with 2 it ends once two lines
   are held. */
struct Lines {
    char text[MAX_LINES][64];
    int count;
    int stopAfter;
};

/* A nonzero result ends the walk. Entries beyond MAX_LINES are dropped without ending it, and a
   line longer than 63 characters is cut. */
static int collect(const char *name, const char *value, void *user) {
    struct Lines *lines = (struct Lines *)user;
    if (lines->count < MAX_LINES)
        snprintf(lines->text[lines->count++], sizeof lines->text[0], "%s=%s", name, value);
    return lines->stopAfter != 0 && lines->count >= lines->stopAfter;
}

/* The elements are char arrays, not pointers, so qsort hands over the texts themselves. */
static int byText(const void *a, const void *b) { return strcmp((const char *)a, (const char *)b); }

int main(void) {
    struct Lines lines;
    const char *missing;
    HashMap *env;
    size_t i;
    int walked;

    for (i = 0; i < sizeof agentVariables / sizeof agentVariables[0]; ++i) {
        setenv(agentVariables[i][0], agentVariables[i][1], 1);
        /* The loader takes only a name, so the variable must be in the environment first. */
        loadAgentEnvironmentVariable(agentVariables[i][0]);
    }
    env = getSubnodeInstanceEnv("west 2", "DB");
    missing = getSubnodeInstanceEnvValue(env, "USER");
    printf("HOST: %s\n", getSubnodeInstanceEnvValue(env, "HOST"));
    printf("USER: %s\n", missing ? missing : "(none)");
    printf("entries: %d\n", walkSubnodeInstanceEnv(env, NULL, NULL));
    missing = getSubnodeInstanceEnvValue(NULL, "HOST");
    /* lines has no count yet, so collect must not be called for a null environment. */
    printf("no environment: %s, %d entries, no name: %s\n", missing ? missing : "(none)",
           walkSubnodeInstanceEnv(NULL, collect, &lines),
           getSubnodeInstanceEnvValue(env, NULL) ? "found" : "(none)");

    lines.count = 0;
    lines.stopAfter = 0;
    walked = walkSubnodeInstanceEnv(env, collect, &lines);
    /* Sorting makes the output independent of the order in which the walk meets the entries. */
    qsort(lines.text, (size_t)lines.count, sizeof lines.text[0], byText);
    for (i = 0; i < (size_t)lines.count; ++i) printf("%s\n", lines.text[i]);
    lines.count = 0;
    lines.stopAfter = 2;
    /* walked is the full walk's result; this second walk is cut short by collect at two lines. */
    printf("walked: %d, stopped after: %d\n", walked, walkSubnodeInstanceEnv(env, collect, &lines));
    freeSubnodeInstanceEnv(env);
    return 0;
}
