// Decimal text read as atoi reads it (leading blanks, a sign, digits up to
// the first non-digit; no digits give 0), without atoi's undefined overflow.
#ifndef ZUN_UTIL_NUMBER_H
#define ZUN_UTIL_NUMBER_H

// *value receives the number, held at the nearest end of int's range when
// it lies beyond; false exactly when it had to be held.
bool zun_read_int(const char *text, int *value);

#endif
