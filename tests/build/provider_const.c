/* A provider that keeps its texts const: string literals in arrays of
 * const char *, and const arrays of them.  Compiled only. */
#include <stddef.h>

#include "zun/config_lookup.h"
#include "zun/cp.h"

static const char *const properties[] = {"CP_PORT=1920"};
/* Only the texts are const here, not the pointers, so a row decays to const char **; properties
   above is const at both levels. */
static const char *cells[2][2] = {{"web", "running"}, {"backup", "stopped"}};

int main(void) {
    const char *lines[1] = {"done"};
    const char *const *row = cells[1];
    cp_Request *req = NULL;
    const void *handle;

    if (cp_OpenConnectionWithProperties(properties, 1) != CP_OK) return 1;
    cp_RegisterAttrGroup("Services", 1, cells);
    cp_RegistrationComplete();
    cp_SendEventData(cells[0], 2, cells);
    cp_SendSubnodeEventData(row, 2, cells, "node");
    cp_WaitForRequest(&req);
    handle = req->handle;
    /* Requests are matched by address: cells was registered as the group's handle and comes back
       in the request. */
    if (handle == cells) {
        cp_SetAttributeValues(cells[0], 2, req->requestID);
        cp_SetAttributeValues(row, 2, req->requestID);
        cp_SendData(req->requestID);
    }
    cp_SendTaskRCWithOutput(0, req->requestID, cells[0], 2, lines, 1);
    /* A null array with count 0 means no instances, so only the output line is passed. */
    cp_SendTaskRCWithOutput(0, req->requestID, NULL, 0, lines, 1);
    cp_FreeRequest(req);
    (void)cp_GetSubnodeConfigurationProperty("HOST", "DB", "east-1");
    return cp_CloseConnection();
}
