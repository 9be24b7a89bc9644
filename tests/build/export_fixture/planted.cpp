/*
 * Defines planted.h's functions; fx_unmarked sets its visibility here, as its declaration has no
 * marker.
 */
#include "planted.h"

extern "C" {
int fx_kept(void) { return 1; }
int fx_unmapped(void) { return 2; }
__attribute__((visibility("default"))) int fx_unmarked(void) { return 3; }
int fx_twice(void) { return 4; }
int fx_moved(void) { return 5; }
}
