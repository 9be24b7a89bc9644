/* The fixtures' export marker. */
#ifndef FX_EXPORT_H
#define FX_EXPORT_H
#define FX_EXPORT(node) __attribute__((visibility("default")))
#endif
