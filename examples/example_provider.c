/* example_provider: a small data provider on the cp_ interface.
 *
 * It offers two attribute groups from tables held in memory:
 *   "Volumes"  - name, mount point, size in MB, percent used
 *   "Services" - name, state
 * and shows each part of a provider's life: connect and register, send an
 * unsolicited event, answer data requests (rows, or an error code), keep
 * the filter the agent gives when it starts a request, answer task
 * requests with lines of output, and end on shutdown.
 *
 * Run it under the agent simulator, for example:
 *   printf 'data Volumes\ntask admin list\nshutdown\n' | agent_sim -- example_provider
 */
#include <stdio.h>
#include <string.h>

#include "zun/cp.h"

#define NAME_FILTER_SIZE 64

/* One attribute group: its rows, and the "name" filter of the request the
 * agent has started on it (empty: all rows).  Its address is the handle we
 * register, so every request for the group hands it back to us. */
typedef struct {
    const char *name;
    int version;
    int columns;
    int rows;
    const char *cells[4][4];
    char nameFilter[NAME_FILTER_SIZE];
} Table;

static Table volumes = {"Volumes", 1, 4, 3,
                        {{"root", "/", "20480", "41"}, {"data", "/srv", "512000", "87"}, {"logs", "/var/log", "8192", "12"}},
                        ""};

static Table services = {"Services", 1, 2, 2, {{"web", "running"}, {"backup", "running"}}, ""};

/* Error codes sent: the filter names no row; a row could not be added. */
#define RC_NOT_FOUND 2
#define RC_ROW_REFUSED 3

/* A data request: every row that passes the group's filter, or an error
 * when a filter is set and matches nothing, or when a row was refused. */
static void answerData(const cp_Request *req) {
    Table *t = (Table *)req->handle;
    int sent = 0;
    for (int r = 0; r < t->rows; ++r) {
        if (t->nameFilter[0] != '\0' && strcmp(t->cells[r][0], t->nameFilter) != 0) continue;
        /* The values are copied (and escaped) at once; nothing leaves yet.
         * A refused row (out of memory) loses the answer: say so. */
        if (cp_SetAttributeValues(t->cells[r], t->columns, req->requestID) != CP_OK) {
            cp_SendError(RC_ROW_REFUSED, req->requestID); /* drops the rows added */
            return;
        }
        ++sent;
    }
    if (t->nameFilter[0] != '\0' && sent == 0)
        cp_SendError(RC_NOT_FOUND, req->requestID); /* drops any rows added */
    else if (cp_SendData(req->requestID) == CP_ERR_NO_MEMORY) /* all rows in one message */
        cp_SendError(RC_ROW_REFUSED, req->requestID);
}

/* Request started: remember the "name" condition, if any, for later data
 * requests of this group.  No answer is sent. */
static void startRequest(const cp_Request *req) {
    Table *t = (Table *)req->handle;
    t->nameFilter[0] = '\0';
    for (const cp_RequestInfo *c = req->requestInfo; c != NULL; c = c->next) {
        if (strcmp(c->name, "name") != 0) continue;
        int n = snprintf(t->nameFilter, sizeof t->nameFilter, "%s", c->value);
        if (n < 0 || (size_t)n >= sizeof t->nameFilter) t->nameFilter[0] = '\0'; /* too long: no filter */
    }
}

/* Task requests: "list" gives one line per volume with the volume as its
 * instance; "stop SERVICE" marks a service stopped and tells the agent with
 * an event; anything else fails with return code 1. */
static void answerTask(const cp_Request *req) {
    const char *command = req->taskRequest != NULL ? req->taskRequest : "";
    char lines[4][80];
    const char *outputs[4];
    const char *instances[4];

    if (strcmp(command, "list") == 0) {
        for (int r = 0; r < volumes.rows; ++r) {
            snprintf(lines[r], sizeof lines[r], "%s is %s%% full", volumes.cells[r][1], volumes.cells[r][3]);
            outputs[r] = lines[r];
            instances[r] = volumes.cells[r][0];
        }
        cp_SendTaskRCWithOutput(0, req->requestID, instances, volumes.rows, outputs, volumes.rows);
        return;
    }
    if (strncmp(command, "stop ", 5) == 0) {
        for (int r = 0; r < services.rows; ++r) {
            if (strcmp(services.cells[r][0], command + 5) != 0) continue;
            services.cells[r][1] = "stopped";
            cp_SendEventData(services.cells[r], services.columns, &services); /* unsolicited */
            cp_SendTaskRC(0, req->requestID);
            return;
        }
    }
    snprintf(lines[0], sizeof lines[0], "unknown command: %.60s", command);
    outputs[0] = lines[0];
    cp_SendTaskRCWithOutput(1, req->requestID, NULL, 0, outputs, 1);
}

int main(void) {
    /* The agent's port comes from CP_PORT in the environment. */
    int rc = cp_OpenConnection();
    if (rc != CP_OK) {
        fprintf(stderr, "example_provider: cannot reach the agent (%d)\n", rc);
        cp_CloseConnection();
        return 1;
    }
    cp_RegisterAttrGroup(volumes.name, volumes.version, &volumes);
    cp_RegisterAttrGroup(services.name, services.version, &services);
    cp_RegistrationComplete();

    /* Events may go out at any time after the registration. */
    const char *hello[2] = {"example_provider", "started"};
    cp_SendEventData(hello, 2, &services);

    for (;;) {
        cp_Request *req = NULL;
        cp_WaitForRequest(&req); /* always a record, to be freed */
        int type = req->type;
        switch (type) {
        case CP_COLLECTDATA: answerData(req); break;
        case CP_REQUESTSTARTED: startRequest(req); break;
        case CP_REQUESTSTOPPED: ((Table *)req->handle)->nameFilter[0] = '\0'; break;
        case CP_TASKREQUEST: answerTask(req); break;
        default: break; /* CP_SHUTDOWN: asked to stop, the connection is gone, or a stop
                           came for a group we never registered */
        }
        cp_FreeRequest(req);
        if (type == CP_SHUTDOWN) break;
    }
    cp_CloseConnection();
    return 0;
}
