/* A header with the faults the export check must name. */
#ifndef FX_PLANTED_H
#define FX_PLANTED_H

#include "fixture_export.h"

#ifdef __cplusplus
extern "C" {
#endif

FX_EXPORT(FX_1) int fx_kept(void);
/* Marked, but the library's version script has no entry for it. */
FX_EXPORT(FX_1) int fx_unmapped(void);
/* Exported by the library, without its marker. */
int fx_unmarked(void);
FX_EXPORT(FX_1) FX_EXPORT(FX_1) int fx_twice(void);
/* Marked, with another version than the library gives it. */
FX_EXPORT(FX_1.1) int fx_moved(void);

#ifdef __cplusplus
}
#endif

#endif
