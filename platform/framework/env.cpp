// BASE_GetEnv and BASE_PutEnv: the process environment first, then the file
// named by AGENT_ENV_FILE, which stands for the agent's own configuration.
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "platform/framework/env_file.h"
#include "util/framework.h"

namespace {

pthread_mutex_t poolLock = PTHREAD_MUTEX_INITIALIZER;

// Values found in the file stay valid for the life of the process: callers
// neither free nor keep them, but may use them after the next call.  A set
// keeps one copy of each distinct value; it is never freed.
const char *keep(const std::string &value) {
    static std::set<std::string> *pool = new std::set<std::string>();
    pthread_mutex_lock(&poolLock);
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

extern "C" int BASE_PutEnv(char *assignment) {
    if (!assignment || !strchr(assignment, '=')) return -1;
    if (putenv(assignment) != 0) return -1;
    // The text is ours for good, even once a later assignment replaces it in
    // the environment; holding it here says so to the leak checker.
    static std::vector<char *> *handedOver = new std::vector<char *>();
    pthread_mutex_lock(&poolLock);
    handedOver->push_back(assignment);
    pthread_mutex_unlock(&poolLock);
    return 0;
}
