/*
 * Appends one record per call to the file named in the environment, closing it each time so that
 * earlier lines outlast an abrupt exit.
 */
#include "tools/cli_host/call_log.h"

#include <stdio.h>
#include <stdlib.h>

namespace host {

void logCall(const std::string &line) {
    const char *name = getenv("CLI_HOST_CALL_LOG");
    if (!name || !*name) return;
    FILE *log = fopen(name, "ae");
    if (!log) return;
    fprintf(log, "%s\n", line.c_str());
    fclose(log);
}

}  // namespace host
