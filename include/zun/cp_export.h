/* The export marker of the provider client library.
 *
 * CP_EXPORT(NODE) opens every declaration that the library exports, NODE
 * being the version node that first had it (ZUN_CP_1 for the interface of
 * version 1).  The library's objects are built with hidden visibility, so
 * an unmarked declaration is not exported; the version script, the
 * archive's keep-list and the symbol checks are made from these markers.
 */
#ifndef ZUN_CP_EXPORT_H
#define ZUN_CP_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define CP_EXPORT(node) __attribute__((visibility("default")))
#else
#define CP_EXPORT(node)
#endif

#endif
