/* Interface to the agent framework's trace and base services.
 *
 * The framework lies outside the system; this header is all that system code
 * may know of it.  Traced functions do not call these directly: they open
 * with TRACE_FUNCTION (util/trace.h), which owns the anchor and the entry and
 * exit events. */
#ifndef ZUN_UTIL_FRAMEWORK_H
#define ZUN_UTIL_FRAMEWORK_H

#include <stdint.h>

/* FW_EXPORT() opens each service: the framework library exports these and
 * nothing else, unversioned, so that the platform's library takes the
 * stand-in's place (cmake/zun_exports.py makes the export list). */
#if defined(__GNUC__) || defined(__clang__)
#define FW_EXPORT(node) __attribute__((visibility("default")))
#else
#define FW_EXPORT(node)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Level bits tested by callers. */
#define TRACE_DETAIL 0x01 /* detail messages */
#define TRACE_FLOW 0x40   /* entry and exit events */
#define TRACE_ERROR 0x80  /* error messages */

/* TRACE_Event kinds. */
#define TRACE_EVENT_ENTRY 0
#define TRACE_EVENT_EXIT_VALUE 1 /* fourth argument: the 32-bit result */
#define TRACE_EVENT_EXIT 2

/* One per source unit. */
typedef struct TraceUnit {
    const char *file;
    const char *buildDate;
    const char *buildTime;
    const char *version;
    const char *component;
    int stamp; /* starts at 1; the framework bumps it when levels change */
} TraceUnit;

/* One static block per traced function.  Only the framework writes the
 * cached level and the stamp it was cached at; both start at 0, so a fresh
 * anchor always synchronises. */
typedef struct TraceAnchor {
    TraceUnit *unit;
    const char *function;
    int functionLength;
    int firstLine;
    int *unitStamp;
    int cachedLevel;
    int cachedStamp;
} TraceAnchor;

FW_EXPORT() int TRACE_Sync(TraceAnchor *anchor);
FW_EXPORT() void TRACE_Event(TraceAnchor *anchor, int line, int kind, ...);
FW_EXPORT() void TRACE_Printf(TraceAnchor *anchor, int line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
FW_EXPORT() void TRACE_Dump(TraceAnchor *anchor, int line, const void *data, int count,
                const char *format, ...) __attribute__((format(printf, 5, 6)));

/* The value of a variable, or dflt.  Owned by the framework: not freed, not
 * kept. */
FW_EXPORT() const char *BASE_GetEnv(const char *name, const char *dflt);
/* Sets "NAME=value"; the heap text is handed over for good. */
FW_EXPORT() int BASE_PutEnv(char *assignment);

/* A lock whose all-zero static block is ready for use.  Destroying ends it;
 * the block may be used again after that, and destroying an unused or
 * already destroyed lock is harmless. */
typedef struct BASE_Lock {
    volatile int word;
    int reserved[3];
} BASE_Lock;

FW_EXPORT() void BASE_GetLock(BASE_Lock *lock);
FW_EXPORT() void BASE_ReleaseLock(BASE_Lock *lock);
FW_EXPORT() void BASE_DestroyLock(BASE_Lock *lock);

/* Blocks the calling thread for whole seconds. */
FW_EXPORT() void BASE_Sleep(int seconds);

#ifdef __cplusplus
}
#endif

#endif
