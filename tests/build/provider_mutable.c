/* A provider written as providers of this interface usually are: arrays of
 * char * texts and a handle read into a void *.  Compiled only. */
#include <stdlib.h>

#include "zun/config_lookup.h"
#include "zun/cp.h"

/* Passed both as the group's name and as its handle, so its address must stay the same until the
   request is compared. */
static char groupName[] = "Volumes";

int main(int argc, char **argv) {
    char *properties[2];
    char port[] = "CP_PORT=1920";
    char threads[] = "CP_MULTITHREADED=Y";
    char *row[2];
    char name[] = "root";
    char used[] = "41";
    char **keys;
    /* Starting at 0 keeps the loop that frees the keys from running if the lookup sets no count. */
    int count = 0;
    int i;
    cp_Request *req = NULL;
    void *handle;
    HashMap *env;

    properties[0] = port;
    properties[1] = threads;
    row[0] = name;
    row[1] = used;
    if (cp_OpenConnectionWithProperties(properties, 2) != CP_OK) return 1;
    cp_RegisterAttrGroup(groupName, 1, groupName);
    cp_RegistrationComplete();
    cp_SendEventData(row, 2, groupName);
    cp_SendSubnodeEventData(row, 2, groupName, argv[0]);
    cp_WaitForRequest(&req);
    handle = req->handle;
    if (handle == groupName) {
        cp_SetAttributeValues(row, 2, req->requestID);
        cp_SendData(req->requestID);
    }
    /* argv is already a char **, so it serves as the outputs array without a cast. */
    cp_SendTaskRCWithOutput(0, req->requestID, row, 2, argv, argc);
    cp_SendTaskRCWithOutput(1, req->requestID, NULL, 0, row, 1);
    cp_FreeRequest(req);

    keys = getSubnodeKeys(argv[0], &count);
    /* Each key is an allocation of its own and must go before the array that points to it. */
    for (i = 0; i < count; ++i) free(keys[i]);
    free(keys);
    env = getSubnodeInstanceEnv(argv[0], argv[0]);
    freeSubnodeInstanceEnv(env);
    free(getConfigurationProperty(argv[0]));
    /* This result is only compared and not freed, unlike the copy that getConfigurationProperty
       returns above. */
    return cp_GetConfigurationProperty(argv[0]) != NULL ? cp_CloseConnection() : 0;
}
