// Nothing of the system includes the stand-ins.
#include "util/mem.h"
#include "platform/framework/trace_internal.h"
