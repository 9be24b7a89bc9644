/* An example sees the public headers only. */
#include "zun/cp.h"
#include "util/zstring.h"
