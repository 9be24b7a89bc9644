// The plug-in may use the framework interface, not the utilities.
#include "util/trace.h"
#include "util/hashmap.h"
