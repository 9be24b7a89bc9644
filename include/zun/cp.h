/* The provider client library: the cp_ interface that a data provider uses
 * to talk to the monitoring agent over newline-terminated XML on a local TCP
 * port.
 *
 * Order of use: cp_OpenConnection (or ..WithProperties), cp_RegisterAttrGroup
 * once per attribute group, cp_RegistrationComplete, then a loop of
 * cp_WaitForRequest / answer / cp_FreeRequest, and finally cp_CloseConnection.
 *
 * Every function returns 0 for success or one of the negative codes below.
 *
 * Ownership: texts passed in are copied or used during the call only.  A
 * cp_Request belongs to the caller from cp_WaitForRequest until
 * cp_FreeRequest; all its texts are copies.  Handles are opaque pointers that
 * the library stores and hands back, never dereferences.  The configuration
 * lookups return borrowed pointers (see below).
 *
 * Arrays of texts are taken as char *const * (as execv takes them) and are
 * never written through: a provider may pass char ** arrays, and in C++ or
 * through the macros below for C, arrays of const char * as well.  A count
 * tells how many entries are read: a count larger than its array is the
 * caller's fault; a negative count is refused.  Only the arguments said to
 * may be null: a null elsewhere is refused with the function's code for bad
 * arguments (given beside it).
 *
 * Each function below says which codes it returns and from which threads it
 * may be called.  cp_ReturnCodeName gives a code's name.
 *
 * Arrays of texts, in C: the macros of zun/cp_arrays.h (included below) let
 * a call pass arrays of const char * too.  They are variadic, so that a
 * call whose arguments hold commas, as a compound literal does, compiles as
 * against the plain declaration (and is passed on as written); the address
 * of a function is taken as usual (&cp_SetAttributeValues, or the name
 * without a call).  In C++ the same functions are overloaded for const
 * arrays; to take an address, name the type:
 *     int (*f)(char *const *, int, const char *) = &cp_SetAttributeValues;
 *
 * Threads: one thread waits for requests.  Once the provider has announced
 * itself multithreaded (the "CP_MULTITHREADED=" connection property), other
 * threads may answer outstanding requests and send events while it waits;
 * messages never interleave on the wire.  Rows for one attribute group must be
 * added and sent by one thread at a time.  Open, registration and close
 * belong to the main thread: cp_CloseConnection must run only after every
 * answering thread is done; calls that arrive after a close return -4.
 */
#ifndef ZUN_CP_H
#define ZUN_CP_H

#include <stdbool.h>

#include "zun/cp_export.h"

/* The version of this interface; cp_GetVersion gives the library's. */
#define CP_VERSION_MAJOR 1
#define CP_VERSION_MINOR 0
#define CP_VERSION_PATCH 0

#ifdef __cplusplus
extern "C" {
#endif

/* Return codes. */
#define CP_OK 0
#define CP_ERR_NO_PORT (-1)          /* CP_PORT neither in the environment nor the properties */
#define CP_ERR_CONNECT (-2)          /* the connection to the agent could not be made */
#define CP_ERR_STATE (-4)            /* wrong state; also out of memory at registration */
#define CP_ERR_WRITE (-5)            /* writing to the agent failed */
#define CP_ERR_UNKNOWN_HANDLE (-8)   /* the attribute group handle is not registered */
#define CP_ERR_NOT_OUTSTANDING (-9)  /* the request id is not outstanding */
#define CP_ERR_NO_MEMORY (-10)       /* a response buffer has no memory */

/* Request kinds (cp_Request.type). */
#define CP_SHUTDOWN 0
#define CP_COLLECTDATA 1
#define CP_TASKREQUEST 2
#define CP_REQUESTSTARTED 3
#define CP_REQUESTSTOPPED 4

/* One filter condition of a request; every node has a name and a value. */
typedef struct cp_RequestInfo {
    char *name;
    char *value;
    char *op;    /* or null */
    char *logOp; /* or null */
    struct cp_RequestInfo *next;
} cp_RequestInfo;

/* One request, as read by callers directly. */
typedef struct cp_Request {
    void *handle;                /* the group's handle; null for task and shutdown */
    int type;                    /* CP_SHUTDOWN .. CP_REQUESTSTOPPED */
    char *requestID;             /* data and task requests: pass to the answer */
    char *requestStartedID;      /* data, started and stopped requests */
    cp_RequestInfo *requestInfo; /* filter conditions, in document order */
    char *taskRequest;           /* the task's command */
    bool shuttingDown;           /* stopped requests: the agent is shutting down */
    char *subnode;
    char *taskRequestUser;
} cp_Request;

/* The library's version, "MAJOR.MINOR.PATCH" (static text).
 * Returns: never null.  Threads: any thread, any time. */
CP_EXPORT(ZUN_CP_1) const char *cp_GetVersion(void);

/* The name of a return code, as the macros above spell it
 * ("CP_ERR_NOT_OUTSTANDING" for -9); null for a value that is none of them.
 * Static text.  Threads: any thread, any time. */
CP_EXPORT(ZUN_CP_1) const char *cp_ReturnCodeName(int rc);

/* Connection and registration.  These belong to the main thread, before
 * and after the request loop. */

/* Sets the agent's port; any value but -1 makes the next open use it and
 * skip the CP_PORT lookup.  The port stays for the whole process (a close
 * keeps it).  No state check.
 * Returns: nothing.  Threads: the main thread, before the open. */
CP_EXPORT(ZUN_CP_1) void cp_setPort(int port);

/* cp_OpenConnectionWithProperties(NULL, 0).
 * Returns: CP_OK, CP_ERR_NO_PORT, CP_ERR_CONNECT.  Threads: the main thread. */
CP_EXPORT(ZUN_CP_1) int cp_OpenConnection(void);

/* Connects to the agent on 127.0.0.1 (up to four attempts over about 30
 * seconds), closing an earlier connection first.  properties: count texts
 * NAME=value; "CP_PORT=" is used when the environment has no CP_PORT,
 * "CP_MULTITHREADED=" announces a multithreaded provider.  properties may be
 * null (none), its entries not: a null entry or a negative count gives
 * CP_ERR_NO_PORT before anything changes.
 * Returns: CP_OK, CP_ERR_NO_PORT, CP_ERR_CONNECT.  Threads: the main thread. */
CP_EXPORT(ZUN_CP_1) int cp_OpenConnectionWithProperties(char *const *properties, int count);

/* Registers an attribute group; a name registered again replaces it.  A
 * null name gives CP_ERR_STATE; handle may be null.
 * Returns: CP_OK, CP_ERR_STATE (not just opened, or out of memory).
 * Threads: the main thread. */
CP_EXPORT(ZUN_CP_1) int cp_RegisterAttrGroup(const char *name, int version, const void *handle);

/* Sends the registration of every group; requests may flow afterwards (the
 * state advances also when the write fails).
 * Returns: CP_OK, CP_ERR_STATE, CP_ERR_WRITE.  Threads: the main thread. */
CP_EXPORT(ZUN_CP_1) int cp_RegistrationComplete(void);

/* Closes the connection and forgets the groups and outstanding requests;
 * any state, also repeatedly.
 * Returns: CP_OK always.  Threads: the main thread, after every answering
 * thread is done. */
CP_EXPORT(ZUN_CP_1) int cp_CloseConnection(void);

/* Requests.  *request receives a new record, to be released with
 * cp_FreeRequest whatever the result; only when no record can be allocated
 * does it receive null, with CP_ERR_NO_MEMORY (cp_FreeRequest(null) does
 * nothing).  A lost connection reads as CP_SHUTDOWN; so does a message too
 * large to hold in memory, with CP_ERR_NO_MEMORY: the connection cannot be
 * read on.  A null request gives CP_ERR_STATE.
 * Returns: CP_OK, CP_ERR_STATE, CP_ERR_NO_MEMORY.  Threads: one waiting
 * thread. */
CP_EXPORT(ZUN_CP_1) int cp_WaitForRequest(cp_Request **request);

/* Releases a record of cp_WaitForRequest and all its texts; null is ignored.
 * Returns: nothing.  Threads: any thread, for a record it owns. */
CP_EXPORT(ZUN_CP_1) void cp_FreeRequest(cp_Request *request);

/* Data and error responses to a CP_COLLECTDATA request.  A null id gives
 * CP_ERR_NOT_OUTSTANDING; so do values that are null while count is above 0
 * (entries may be null: empty values).  Rows are kept in their group's
 * buffer: rows given for a request that is then answered by another call
 * (cp_SendTaskRCWithOutput) or never answered go out with the group's next
 * answer.  An answer that lost a row to CP_ERR_NO_MEMORY is never sent as
 * data: its later rows and cp_SendData give CP_ERR_NO_MEMORY, and
 * cp_SendError answers it. */

/* Adds one row of count values (null entries allowed) to the answer of id.
 * Returns: CP_OK, CP_ERR_STATE, CP_ERR_NOT_OUTSTANDING, CP_ERR_NO_MEMORY.
 * Threads: any thread once multithreaded, one thread at a time per group. */
CP_EXPORT(ZUN_CP_1) int cp_SetAttributeValues(char *const *values, int count, const char *id);

/* Sends the rows added so far (possibly none) and ends the request.
 * Returns: CP_OK, CP_ERR_STATE, CP_ERR_WRITE, CP_ERR_NOT_OUTSTANDING,
 * CP_ERR_NO_MEMORY.  Threads: any thread once multithreaded, one thread at
 * a time per group. */
CP_EXPORT(ZUN_CP_1) int cp_SendData(const char *id);

/* Sends a data error with returnCode, discards the rows and ends the
 * request.
 * Returns: CP_OK, CP_ERR_STATE, CP_ERR_WRITE, CP_ERR_NOT_OUTSTANDING,
 * CP_ERR_NO_MEMORY.  Threads: any thread once multithreaded, one thread at
 * a time per group. */
CP_EXPORT(ZUN_CP_1) int cp_SendError(int returnCode, const char *id);

/* Unsolicited events about a registered group, named by its handle.
 * subnode may be null (none); values as for cp_SetAttributeValues, refused
 * with CP_ERR_UNKNOWN_HANDLE. */

/* One row of count values as an event.
 * Returns: CP_OK, CP_ERR_STATE, CP_ERR_WRITE, CP_ERR_UNKNOWN_HANDLE,
 * CP_ERR_NO_MEMORY.  Threads: any thread once multithreaded. */
CP_EXPORT(ZUN_CP_1) int cp_SendEventData(char *const *values, int count, const void *handle);

/* As cp_SendEventData, for a subnode (null: none).
 * Returns: CP_OK, CP_ERR_STATE, CP_ERR_WRITE, CP_ERR_UNKNOWN_HANDLE,
 * CP_ERR_NO_MEMORY.  Threads: any thread once multithreaded. */
CP_EXPORT(ZUN_CP_1) int cp_SendSubnodeEventData(char *const *values, int count,
                                                const void *handle, const char *subnode);

/* An event error with returnCode.
 * Returns: CP_OK, CP_ERR_STATE, CP_ERR_WRITE, CP_ERR_UNKNOWN_HANDLE,
 * CP_ERR_NO_MEMORY.  Threads: any thread once multithreaded. */
CP_EXPORT(ZUN_CP_1) int cp_SendEventError(int returnCode, const void *handle);

/* As cp_SendEventError, for a subnode (null: none).
 * Returns: CP_OK, CP_ERR_STATE, CP_ERR_WRITE, CP_ERR_UNKNOWN_HANDLE,
 * CP_ERR_NO_MEMORY.  Threads: any thread once multithreaded. */
CP_EXPORT(ZUN_CP_1) int cp_SendSubnodeEventError(int returnCode, const void *handle,
                                                 const char *subnode);

/* Answers to a CP_TASKREQUEST; the request ends even when the write fails.
 * A null id gives CP_ERR_NOT_OUTSTANDING, as does a negative count;
 * instances and outputs may be null (none). */

/* The task's return code, without output.
 * Returns: CP_OK, CP_ERR_STATE, CP_ERR_WRITE, CP_ERR_NOT_OUTSTANDING,
 * CP_ERR_NO_MEMORY.
 * Threads: any thread once multithreaded. */
CP_EXPORT(ZUN_CP_1) int cp_SendTaskRC(int returnCode, const char *id);

/* The task's return code with outputCount output lines, each with its
 * instance name (instances may be null).
 * Returns: CP_OK, CP_ERR_STATE, CP_ERR_WRITE, CP_ERR_NOT_OUTSTANDING,
 * CP_ERR_NO_MEMORY.
 * Threads: any thread once multithreaded. */
CP_EXPORT(ZUN_CP_1) int cp_SendTaskRCWithOutput(int returnCode, const char *id,
                                                char *const *instances, int instanceCount,
                                                char *const *outputs, int outputCount);

/* Configuration lookups.  No lock; the result is borrowed (owned by the
 * configuration or the environment) and stays valid until that property is
 * written again or removed. */

/* A plain property's value, or null.
 * Returns: a borrowed text or null.  Threads: any thread, when no thread
 * writes the configuration meanwhile (zun/config_lookup.h has locking
 * forms). */
CP_EXPORT(ZUN_CP_1) const char *cp_GetConfigurationProperty(const char *name);

/* A subnode property: the instance's value, else the type's default, else
 * the plain property.  subnodeKey: the key or the section id as written.
 * Returns: a borrowed text or null.  Threads: as cp_GetConfigurationProperty. */
CP_EXPORT(ZUN_CP_1) const char *cp_GetSubnodeConfigurationProperty(const char *propertyName,
                                                                   const char *subnodeType,
                                                                   const char *subnodeKey);

#ifdef __cplusplus
}
#endif

#include "zun/cp_arrays.h"

#endif
