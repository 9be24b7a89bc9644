// A provider file that reaches into the client library.
#include "provider_client/cp_internal.h"
#include "zun/cp.h"
#include "util/trace.h"
#include "line_split.h"
