// The provider's preparation after registration: the cache directory, the
// installation directory and the choice of the wrapper script.
#ifndef GM_PROVIDER_STARTUP_H
#define GM_PROVIDER_STARTUP_H

#include "util/trace.h"

// Where the collection scripts leave their cache files.
#define GM_DEFAULT_CACHE_DIR "/var/adm/keldo/cache/global_monitor/"
// Overrides the cache directory (a trailing "/" is added when missing), so
// that tests, demos and users without root can run the provider.
#define GM_CACHE_DIR_VARIABLE "GM_CACHE_DIR"

struct GmSetup {
    char cache_home[1024];
    const char *neb_home;  // VANTOHOME, or null when unset or empty
    char wrapperPath[2048];
    char script_home[1024];  // the wrapper path and one blank
    bool ready;
};

// Fills setup from the environment and the installation; clears ready when
// the provider cannot serve, with the traces that say why.
void gm_prepare(GmSetup *setup, const ztrace::TraceHandle &trace);

#endif
