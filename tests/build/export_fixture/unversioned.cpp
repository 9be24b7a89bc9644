/*
 * Defines the header's two functions, and fx_internal, which the header does not declare.
 */
#include "unversioned.h"

extern "C" int fx_service(int value) { return value; }
extern "C" void fx_other_service(void) {}
int fx_internal(int value) { return fx_service(value) + 1; }
