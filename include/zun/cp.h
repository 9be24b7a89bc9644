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

/* Connection and registration. */
void cp_setPort(int port);
int cp_OpenConnection(void);
/* properties may be null (none), its entries not: a null entry or a negative
 * count gives CP_ERR_NO_PORT before anything changes. */
int cp_OpenConnectionWithProperties(char *const *properties, int count);
/* A null name gives CP_ERR_STATE; handle may be null. */
int cp_RegisterAttrGroup(const char *name, int version, const void *handle);
int cp_RegistrationComplete(void);
int cp_CloseConnection(void);

/* Requests.  *request receives a new record, to be released with
 * cp_FreeRequest whatever the result; only when no record can be allocated
 * does it receive null, with CP_ERR_NO_MEMORY (cp_FreeRequest(null) does
 * nothing).  A lost connection reads as CP_SHUTDOWN; so does a message too
 * large to hold in memory, with CP_ERR_NO_MEMORY: the connection cannot be
 * read on.  A null request gives CP_ERR_STATE. */
int cp_WaitForRequest(cp_Request **request);
void cp_FreeRequest(cp_Request *request);

/* Data and error responses to a CP_COLLECTDATA request.  A null id gives
 * CP_ERR_NOT_OUTSTANDING; so do values that are null while count is above 0
 * (entries may be null: empty values).  Rows are kept in their group's
 * buffer: rows given for a request that is then answered by another call
 * (cp_SendTaskRCWithOutput) or never answered go out with the group's next
 * answer.  An answer that lost a row to CP_ERR_NO_MEMORY is never sent as
 * data: its later rows and cp_SendData give CP_ERR_NO_MEMORY, and
 * cp_SendError answers it. */
int cp_SetAttributeValues(char *const *values, int count, const char *id);
int cp_SendData(const char *id);
int cp_SendError(int returnCode, const char *id);

/* Unsolicited events about a registered group, named by its handle.
 * subnode may be null (none); values as for cp_SetAttributeValues, refused
 * with CP_ERR_UNKNOWN_HANDLE. */
int cp_SendEventData(char *const *values, int count, const void *handle);
int cp_SendSubnodeEventData(char *const *values, int count, const void *handle,
                            const char *subnode);
int cp_SendEventError(int returnCode, const void *handle);
int cp_SendSubnodeEventError(int returnCode, const void *handle, const char *subnode);

/* Answers to a CP_TASKREQUEST.  A null id gives CP_ERR_NOT_OUTSTANDING, as
 * does a negative count; instances and outputs may be null (none). */
int cp_SendTaskRC(int returnCode, const char *id);
int cp_SendTaskRCWithOutput(int returnCode, const char *id, char *const *instances,
                            int instanceCount, char *const *outputs, int outputCount);

/* Configuration lookups.  No lock; the result is borrowed (owned by the
 * configuration or the environment) and stays valid until that property is
 * written again or removed. */
const char *cp_GetConfigurationProperty(const char *name);
const char *cp_GetSubnodeConfigurationProperty(const char *propertyName, const char *subnodeType,
                                               const char *subnodeKey);

#ifdef __cplusplus
}

/* Arrays of const texts, for C++ providers.  Templates, so that a call with
 * nullptr still picks the function above. */
template <typename = void>
inline int cp_OpenConnectionWithProperties(const char *const *properties, int count) {
    return cp_OpenConnectionWithProperties(const_cast<char *const *>(properties), count);
}
template <typename = void>
inline int cp_SetAttributeValues(const char *const *values, int count, const char *id) {
    return cp_SetAttributeValues(const_cast<char *const *>(values), count, id);
}
template <typename = void>
inline int cp_SendEventData(const char *const *values, int count, const void *handle) {
    return cp_SendEventData(const_cast<char *const *>(values), count, handle);
}
template <typename = void>
inline int cp_SendSubnodeEventData(const char *const *values, int count, const void *handle,
                                   const char *subnode) {
    return cp_SendSubnodeEventData(const_cast<char *const *>(values), count, handle, subnode);
}
template <typename = void>
inline int cp_SendTaskRCWithOutput(int returnCode, const char *id, const char *const *instances,
                                   int instanceCount, const char *const *outputs,
                                   int outputCount) {
    return cp_SendTaskRCWithOutput(returnCode, id, const_cast<char *const *>(instances),
                                   instanceCount, const_cast<char *const *>(outputs), outputCount);
}

#else

/* C has no implicit conversion from const char ** to char *const *: these
 * macros accept both kinds of array.  From C11 on, only text arrays (or a
 * null pointer) get through; in C99 the argument is converted as given. */
#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CP_TEXTS_(texts)                                                   \
    _Generic((texts), const char **: (char *const *)(texts),              \
             const char *const *: (char *const *)(texts), default: (texts))
#else
#define CP_TEXTS_(texts) ((char *const *)(texts))
#endif
#define cp_OpenConnectionWithProperties(properties, count) \
    (cp_OpenConnectionWithProperties)(CP_TEXTS_(properties), (count))
#define cp_SetAttributeValues(values, count, id) \
    (cp_SetAttributeValues)(CP_TEXTS_(values), (count), (id))
#define cp_SendEventData(values, count, handle) \
    (cp_SendEventData)(CP_TEXTS_(values), (count), (handle))
#define cp_SendSubnodeEventData(values, count, handle, subnode) \
    (cp_SendSubnodeEventData)(CP_TEXTS_(values), (count), (handle), (subnode))
#define cp_SendTaskRCWithOutput(returnCode, id, instances, instanceCount, outputs, outputCount) \
    (cp_SendTaskRCWithOutput)((returnCode), (id), CP_TEXTS_(instances), (instanceCount),          \
                              CP_TEXTS_(outputs), (outputCount))

#endif

#endif
