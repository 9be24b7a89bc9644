// BASE_GetEnv and BASE_PutEnv: the process environment first, then the file
// named by AGENT_ENV_FILE, which stands for the agent's own configuration.
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

#include "platform/framework/env_file.h"
#include "util/framework.h"

namespace {

pthread_mutex_t poolLock = PTHREAD_MUTEX_INITIALIZER;

// Values found in the file stay valid for the life of the process (or of
// the module carrying this copy of the framework): callers neither free nor
// keep them, but may use them after the next call.  One copy of each
// distinct value.
std::set<std::string> *pool = nullptr;
struct PoolOwner {
    ~PoolOwner() {
        pthread_mutex_lock(&poolLock);
        delete pool;
        pool = nullptr;
        pthread_mutex_unlock(&poolLock);
    }
} poolOwner;

const char *keep(const std::string &value) {
    pthread_mutex_lock(&poolLock);
    if (!pool) pool = new std::set<std::string>();
    const char *kept = pool->insert(value).first->c_str();
    pthread_mutex_unlock(&poolLock);
    return kept;
}

}  // namespace

extern "C" const char *BASE_GetEnv(const char *name, const char *dflt) {
    if (!name || !*name) return dflt;
    const char *value = getenv(name);
    if (value) return value;
    const char *path = getenv("AGENT_ENV_FILE");
    std::string fromFile;
    if (path && *path && fw::readEnvFile(path, name, &fromFile)) return keep(fromFile);
    return dflt;
}

// The text becomes part of the environment, which references it from then
// on; the caller gives it up.
extern "C" int BASE_PutEnv(char *assignment) {
    if (!assignment || !strchr(assignment, '=')) return -1;
    return putenv(assignment) == 0 ? 0 : -1;
}
