// Fuzz targets trace nothing unless asked: a target that meets an error on
// most inputs would otherwise write a trace line per execution and spend its
// time on that.  FUZZ_TRACE, when set, gives the levels (as AGENT_TRACE
// does) for a run that is to show what a target does.
#ifndef ZUN_FUZZ_TRACE_SETTING_H
#define ZUN_FUZZ_TRACE_SETTING_H

#include <stdlib.h>

#include "platform/framework/framework_control.h"

inline void fuzzTraceSetting() {
    const char *asked = getenv("FUZZ_TRACE");
    FW_SetLevels(asked ? asked : "none");
}

#endif
