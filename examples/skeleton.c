/* skeleton.c: the start of a data provider in C.  Copy it, rename the
 * group, fill in collect() and build it:
 *
 *   cc -std=c99 -o myprov skeleton.c $(pkg-config --cflags --libs zun-cp)
 *   agent_sim --conformance -- ./myprov
 *
 * It registers one attribute group, answers each data request with the
 * rows collect() gives, refuses task requests, and ends when the agent
 * shuts it down or the connection ends.
 */
#include <stdio.h>

#include "zun/cp.h"

#define GROUP_NAME "MyGroup"
#define GROUP_VERSION 1
#define COLUMNS 2

/* The group's handle: any pointer of ours; every request for the group
 * hands it back. */
static const char group[] = GROUP_NAME;

/* Adds the rows of one answer; returns 0, or an error code of your own
 * (above 0) that the agent receives instead of the rows. */
static int collect(const char *id) {
    const char *row[COLUMNS] = {"example", "42"}; /* TODO: your data */
    return cp_SetAttributeValues(row, COLUMNS, id) == CP_OK ? 0 : 1;
}

static void answer(const cp_Request *req) {
    switch (req->type) {
    case CP_COLLECTDATA: {
        int rc = collect(req->requestID);
        if (rc == 0)
            rc = cp_SendData(req->requestID);
        else
            rc = cp_SendError(rc, req->requestID); /* drops the rows added */
        if (rc != CP_OK) fprintf(stderr, GROUP_NAME ": answer not sent (%d)\n", rc);
        break;
    }
    case CP_TASKREQUEST:
        cp_SendTaskRC(1, req->requestID); /* TODO: tasks, if you offer any */
        break;
    default: /* started, stopped: no answer; shutdown: the loop ends */
        break;
    }
}

int main(void) {
    int rc = cp_OpenConnection(); /* the port comes from CP_PORT */
    if (rc != CP_OK) {
        fprintf(stderr, GROUP_NAME ": cannot reach the agent (%d)\n", rc);
        cp_CloseConnection();
        return 1;
    }
    cp_RegisterAttrGroup(GROUP_NAME, GROUP_VERSION, group);
    cp_RegistrationComplete();

    for (;;) {
        cp_Request *req = NULL;
        rc = cp_WaitForRequest(&req); /* a record to free, whatever rc */
        int type = req != NULL ? req->type : CP_SHUTDOWN;
        if (rc == CP_OK) answer(req);
        cp_FreeRequest(req);
        if (rc != CP_OK || type == CP_SHUTDOWN) break;
    }
    cp_CloseConnection();
    return 0;
}
