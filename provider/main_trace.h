// The provider's start-up, request-started handling and collection step all
// trace under main's own anchor ("pw_client::main"), with the level main read
// on entry.  Helpers borrow that anchor instead of opening one of their own,
// so no extra entry or exit events appear for them.
#ifndef GM_PROVIDER_MAIN_TRACE_H
#define GM_PROVIDER_MAIN_TRACE_H

#include "util/trace.h"

namespace gm {

struct MainTrace {
    TraceAnchor *anchor;
    const ::zun::TraceScope *scope;
};

}  // namespace gm

// In the function that opened TRACE_FUNCTION: the trace to hand on.
#define GM_THIS_TRACE() (::gm::MainTrace{&zun_trace_anchor_, &zun_trace_})

// In a helper: makes TRACE_*_MSG write under the borrowed anchor.
#define GM_USE_TRACE(t)                                               \
    [[maybe_unused]] TraceAnchor &zun_trace_anchor_ = *(t).anchor;    \
    [[maybe_unused]] const ::zun::TraceScope &zun_trace_ = *(t).scope

#endif
