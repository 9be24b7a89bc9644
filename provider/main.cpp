// gm_neb_client: connects back to the monitoring agent, registers the replica
// groups and serves the agent's requests one at a time until it is shut
// down or the connection ends.
#include <signal.h>

#include "provider/collect_step.h"
#include "provider/filters.h"
#include "provider/group_table.h"
#include "provider/options.h"
#include "provider/startup.h"
#include "zun/cp.h"
#include "util/build_id.h"
#include "util/trace.h"

ZUN_DEFINE_BUILD_INFO()

namespace {

// Returns true when the provider is to stop.
bool serveOne(cp_Request *request, GmFilterValues *filters, const GmSetup &setup,
              const ztrace::TraceHandle &trace) {
    TRACE_UNDER(trace);
    switch (request->type) {
    case CP_COLLECTDATA: {
        TRACE_DETAIL_MSG("Received CP_COLLECTDATA");
        GmCollectRequest collect = {request->handle, request->requestID, filters,
                                    setup.cache_home, setup.wrapperPath};
        int result = gm_collect(collect, trace);
        if (result == 0) {
            if (cp_SendData(request->requestID) != 0) TRACE_ERROR_MSG("Failed to send data");
        } else {
            cp_SendError(result, request->requestID);
        }
        return false;
    }
    case CP_REQUESTSTARTED:
        gm_filters_take_started(filters, request, trace);
        return false;
    case CP_REQUESTSTOPPED:
        return false;
    case CP_SHUTDOWN:
        TRACE_DETAIL_MSG("Received CP_SHUTDOWN");
        if (cp_CloseConnection() != 0) TRACE_ERROR_MSG("Failed to close connection");
        return true;
    default:
        TRACE_ERROR_MSG("Received unrecognized request type %d", request->type);
        return true;
    }
}

}  // namespace

int main(int argc, char **argv) {
    int status = gm_options(argc, argv, stdout);
    if (status >= 0) return status;
    TRACE_FUNCTION("pw_client::main");
    // An agent may start us with SIGCHLD ignored; then no wrapper's exit
    // status could be had.
    signal(SIGCHLD, SIG_DFL);

    int rc = cp_OpenConnection();
    if (rc != 0) {
        TRACE_ERROR_MSG("Unable to open connection for Pellory agent");
        TRACE_RETURN(rc);
    }
    for (const GmGroupEntry &g : gm_groups)
        if (cp_RegisterAttrGroup(g.name, g.version, g.handle) != 0)
            TRACE_ERROR_MSG("Failed to register attr group %s", g.handle);
    if (cp_RegistrationComplete() != 0) TRACE_ERROR_MSG("Failed to complete registration");

    static GmSetup setup;
    gm_prepare(&setup, TRACE_HANDLE());
    if (!setup.ready) {
        TRACE_ERROR_MSG("Shutting down Custom Data Provider");
        cp_CloseConnection();
        TRACE_DETAIL_MSG("Out of the loop!");
        TRACE_RETURN(0);
    }

    static GmFilterValues filters;
    gm_filters_reset(&filters);
    bool stop = false;
    int exitStatus = 0;
    while (!stop) {
        cp_Request *request = nullptr;
        int waited = cp_WaitForRequest(&request);
        if (waited != 0) {
            TRACE_ERROR_MSG("Error in cp_WaitForRequest");
            cp_FreeRequest(request);  // handed over even on failure
            // A request that could not be held is lost: the end is a failure.
            if (waited == CP_ERR_NO_MEMORY) {
                TRACE_ERROR_MSG("Out of memory waiting for a request: ending with status %d",
                                waited & 0xff);
                exitStatus = waited;
            }
            break;
        }
        stop = serveOne(request, &filters, setup, TRACE_HANDLE());
        TRACE_DETAIL_MSG("Freeing request");
        cp_FreeRequest(request);
    }
    TRACE_DETAIL_MSG("Out of the loop!");
    TRACE_RETURN(exitStatus);
}
