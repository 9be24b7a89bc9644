/*
 * Scans the NAME=value file from top to bottom on every call, keeping nothing between calls, and
 * lets a later setting of the name overwrite an earlier one.
 */
#include "platform/framework/env_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace fw {

bool readEnvFile(const char *path, const char *name, std::string *value) {
    FILE *file = fopen(path, "re");
    if (!file) return false;
    bool found = false;
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    size_t nameLength = strlen(name);
    while ((length = getline(&line, &capacity, file)) >= 0) {
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = '\0';
        const char *p = line;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '#') continue;
        // The first "=" splits the line, so "A=b=c" sets A to "b=c".
        const char *eq = strchr(p, '=');
        if (!eq) continue;
        const char *end = eq;
        while (end > p && (end[-1] == ' ' || end[-1] == '\t')) --end;
        // The length test keeps A from matching a line that sets AB.
        if (static_cast<size_t>(end - p) == nameLength && strncmp(p, name, nameLength) == 0) {
            value->assign(eq + 1);
            found = true;
        }
    }
    free(line);
    fclose(file);
    return found;
}

}  // namespace fw
