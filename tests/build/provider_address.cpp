// C++ names one function of an overloaded array-taking name by its type, as
// the header says; the const overloads still take const arrays.  Compiled
// only.
#include "zun/cp.h"

int main() {
    int (*row)(char *const *, int, const char *) = &cp_SetAttributeValues;
    auto event = static_cast<int (*)(char *const *, int, const void *)>(&cp_SendEventData);
    int (*open)(char *const *, int) = cp_OpenConnectionWithProperties;
    const char *const values[] = {"web", "running"};
    static const char group[] = "Services";

    if (open(nullptr, 0) != CP_OK) return 1;
    cp_SetAttributeValues(values, 2, "id");
    cp_SetAttributeValues(nullptr, 0, "id");
    row(nullptr, 0, "id");
    return event(nullptr, 0, group);
}
