// util/ knows nothing above it.
#include "config/config_map.h"
