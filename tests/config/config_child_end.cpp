// A child case ends with _exit, so the exit handler that destroys the
// configuration map never runs there: the leak check releases the map
// first, as exit would, and counts only what is left.
#include "config/config_map.h"
#include "tests/support/alloc_balance.h"

namespace {

void releaseConfigMap() { configMap.~ConfigMap(); }

struct Registration {
    Registration() { testsupport::atChildEnd(releaseConfigMap); }
} registration;

}  // namespace
