/* Calls that compile against the plain declarations must compile through
 * the array macros too: arguments holding commas (compound literals), the
 * functions' addresses, and the name in parentheses.  C only (C++ has no
 * compound literals); compiled only. */
#include <stddef.h>

#include "zun/cp.h"

typedef int (*RowFn)(char *const *, int, const char *);

int main(void) {
    RowFn row = cp_SetAttributeValues;
    RowFn same = &cp_SetAttributeValues;
    int (*event)(char *const *, int, const void *, const char *) = &cp_SendSubnodeEventData;
    int (*task)(int, const char *, char *const *, int, char *const *, int) = cp_SendTaskRCWithOutput;
    static const char group[] = "Services";

    if (cp_OpenConnectionWithProperties((char *[]){"CP_PORT=1920", "CP_MULTITHREADED=Y"}, 2) != CP_OK)
        return 1;
    cp_RegisterAttrGroup(group, 1, group);
    cp_RegistrationComplete();
    cp_SetAttributeValues((char *[]){"a", "b"}, 2, "id");
    cp_SetAttributeValues((char *[]){"a"}, 1, "id");
    (cp_SetAttributeValues)((char *[]){"a", "b", "c"}, 3, "id");
    cp_SendEventData((char *[]){"web", "running"}, 2, group);
    cp_SendSubnodeEventData((char *[]){"web", "running"}, 2, group, "node");
    cp_SendTaskRCWithOutput(0, "id", (char *[]){"i1", "i2"}, 2, (char *[]){"o1", "o2"}, 2);
    cp_SendTaskRCWithOutput(0, "id", NULL, 0, (char *[]){"o1", "o2", "o3"}, 3);
    row((char *[]){"x", "y"}, 2, "id");
    same((char *[]){"x"}, 1, "id");
    event((char *[]){"x"}, 1, group, NULL);
    task(0, "id", NULL, 0, NULL, 0);
    return cp_CloseConnection();
}
