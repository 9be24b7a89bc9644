/* Control of the framework stand-in, for tests and tools only: capture trace
 * records, set levels, replace the sleep.  Nothing of the system includes
 * this. */
#ifndef ZUN_PLATFORM_FRAMEWORK_CONTROL_H
#define ZUN_PLATFORM_FRAMEWORK_CONTROL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Record kinds. */
#define FW_RECORD_ENTRY 0
#define FW_RECORD_EXIT_VALUE 1
#define FW_RECORD_EXIT 2
#define FW_RECORD_MESSAGE 3
#define FW_RECORD_DUMP 4

typedef struct FW_TraceRecord {
    const char *function;
    int line;
    int kind; /* 0 entry, 1 exit with value, 2 exit, 3 message, 4 dump */
    int32_t value;
    const char *text; /* message text, or dump heading + formatted bytes;
                         for events "entry", "exit rc=<value>" or "exit" */
} FW_TraceRecord;

/* Called under the framework's output lock; the record's texts live for
 * the call only.  A sink must not trace. */
typedef void (*FW_TraceSink)(const FW_TraceRecord *record, void *user);

/* Null restores file / standard error output. */
void FW_SetTraceSink(FW_TraceSink sink, void *user);

/* Same syntax as AGENT_TRACE; null re-reads AGENT_TRACE (and reopens
 * AGENT_TRACE_FILE at the next line).  Every unit seen so far resyncs. */
void FW_SetLevels(const char *levelText);

/* A record as it appears after the time, pid and thread id of an output
 * line: "<function> <text>".  Returns the full length, as snprintf does. */
int FW_FormatRecord(const FW_TraceRecord *record, char *buffer, int size);

/* Replaces BASE_Sleep (null restores the real sleep); returns the previous
 * hook. */
typedef void (*FW_SleepHook)(int seconds);
FW_SleepHook FW_SetSleepHook(FW_SleepHook hook);

#ifdef __cplusplus
}
#endif

#endif
