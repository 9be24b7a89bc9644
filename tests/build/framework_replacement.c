/* A tiny framework services library that stands for the platform's own:
 * built as libzun_framework.so.1 and found ahead of the installed one, it
 * takes its place under a provider linked against libzun_cp.so.1.  Every
 * trace call becomes one line in the file REPLACEMENT_TRACE names:
 *   event FUNCTION KIND [VALUE]   entry (0), exit with value (1), exit (2)
 *   message FUNCTION TEXT         TRACE_Printf and TRACE_Dump headings
 * All levels are on, so that the library traces everything through it. */
#define _GNU_SOURCE
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "util/framework.h"

static FILE *out(void) {
    static FILE *file;
    if (!file) {
        const char *name = getenv("REPLACEMENT_TRACE");
        file = fopen(name ? name : "/dev/null", "a");
        if (file) setvbuf(file, NULL, _IOLBF, 0);
    }
    return file;
}

static const char *nameOf(const TraceAnchor *anchor) {
    return anchor && anchor->function ? anchor->function : "?";
}

int TRACE_Sync(TraceAnchor *anchor) {
    (void)anchor;
    return TRACE_DETAIL | TRACE_FLOW | TRACE_ERROR;
}

void TRACE_Event(TraceAnchor *anchor, int line, int kind, ...) {
    FILE *f = out();
    (void)line;
    if (!f) return;
    if (kind == TRACE_EVENT_EXIT_VALUE) {
        va_list args;
        va_start(args, kind);
        fprintf(f, "event %s %d %d\n", nameOf(anchor), kind, va_arg(args, int));
        va_end(args);
    } else {
        fprintf(f, "event %s %d\n", nameOf(anchor), kind);
    }
}

static void message(const TraceAnchor *anchor, const char *format, va_list args) {
    FILE *f = out();
    if (!f) return;
    fprintf(f, "message %s ", nameOf(anchor));
    vfprintf(f, format, args);
    if (format[0] == '\0' || format[strlen(format) - 1] != '\n') fputc('\n', f);
}

void TRACE_Printf(TraceAnchor *anchor, int line, const char *format, ...) {
    va_list args;
    (void)line;
    va_start(args, format);
    message(anchor, format, args);
    va_end(args);
}

void TRACE_Dump(TraceAnchor *anchor, int line, const void *data, int count, const char *format, ...) {
    va_list args;
    (void)line;
    (void)data;
    (void)count;
    va_start(args, format);
    message(anchor, format, args);
    va_end(args);
}

const char *BASE_GetEnv(const char *name, const char *dflt) {
    const char *value = getenv(name);
    return value ? value : dflt;
}

int BASE_PutEnv(char *assignment) { return putenv(assignment); }

void BASE_GetLock(BASE_Lock *lock) {
    while (__atomic_exchange_n(&lock->word, 1, __ATOMIC_ACQUIRE)) usleep(100);
}

void BASE_ReleaseLock(BASE_Lock *lock) { __atomic_store_n(&lock->word, 0, __ATOMIC_RELEASE); }

void BASE_DestroyLock(BASE_Lock *lock) { __atomic_store_n(&lock->word, 0, __ATOMIC_RELEASE); }

void BASE_Sleep(int seconds) {
    if (seconds > 0) sleep((unsigned)seconds);
}
