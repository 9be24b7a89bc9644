// The agent's own configuration, as BASE_GetEnv sees it beyond the process
// environment: a file of NAME=value lines, with # comments.
#ifndef ZUN_PLATFORM_FRAMEWORK_ENV_FILE_H
#define ZUN_PLATFORM_FRAMEWORK_ENV_FILE_H

#include <string>

namespace fw {

// The value of the last line that sets name; false when none does or the
// file cannot be read.  Spaces around the name are ignored; the value is
// everything after the "=" up to the end of the line.
bool readEnvFile(const char *path, const char *name, std::string *value);

}  // namespace fw

#endif
