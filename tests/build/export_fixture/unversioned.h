/* An interface exported without version nodes, as a library that a
 * platform's own library may replace. */
#ifndef FX_UNVERSIONED_H
#define FX_UNVERSIONED_H

#include "fixture_export.h"

#ifdef __cplusplus
extern "C" {
#endif

FX_EXPORT() int fx_service(int value);
FX_EXPORT() void fx_other_service(void);

#ifdef __cplusplus
}
#endif

#endif
