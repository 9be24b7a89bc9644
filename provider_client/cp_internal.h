// State shared by the files of the provider client library: the
// process-wide connection variables, the attribute group record, the
// outstanding-request table and the checks every cp_ function opens with.
// Not part of the interface.
#ifndef ZUN_PROVIDER_CLIENT_CP_INTERNAL_H
#define ZUN_PROVIDER_CLIENT_CP_INTERNAL_H

#include "provider_client/client_socket.h"
#include "zun/cp.h"
#include "util/framework.h"
#include "util/hashmap.h"
#include "util/mem.h"
#include "util/trace.h"
#include "util/zstring.h"

enum {
    OPEN_SOCKET_STATE = 1,
    REG_COMPLETE_STATE = 2,
    CLOSED_STATE = 3,
};

// One registered attribute group.
struct AGPTR {
    char *name;                     // owned; also its key in agHash
    int version;
    const void *handle;             // the application's, not owned
    ZUN::String *responseBuffer;    // owned; rows of the data response
};

enum OutstandingKind { OUTSTANDING_DATA, OUTSTANDING_TASK };

// The value of an outstanding entry, owned by the table.
struct OutstandingRequest {
    OutstandingKind kind;
    AGPTR *group;   // data requests; null for tasks
    bool rowsLost;  // the answer lost a row: it is never sent as data
};

namespace cplib {

// The library's objects are made and released by the one pair of
// util/mem.h, so that tests can refuse them.
using ZUN::create;
using ZUN::destroy;

// Static initial values; nothing else initialises them.
extern int state;                    // CLOSED_STATE
extern int port;                     // -1: not yet known
extern int initial_string_size;      // 4096
extern int percent_extra_increment;  // 100
extern bool multiThreaded;           // false
extern HashMap *agHash;              // name -> AGPTR
extern HashMap *outstandingRequests; // id copy -> OutstandingRequest
extern BASE_Lock outstandingReqHashLock;
extern ClientSocket *clientSocket;

// Writes one whole message: 0, or CP_ERR_WRITE.
int sendMessage(const ZUN::String &message);

// The outstanding-request table.  Each call holds outstandingReqHashLock for
// its one table operation only.
// Adds (or, for an id already outstanding, replaces the record of) an entry
// with a copy of id.  False when memory ran out.
bool outstandingAdd(const char *id, OutstandingKind kind, AGPTR *group);
// Copies the entry's record into *found; false when id is not outstanding.
bool outstandingFind(const char *id, OutstandingRequest *found);
// Marks the answer of an outstanding id as one that lost a row.
void outstandingMarkLost(const char *id);
// Removes the entry, releasing its key copy and record; false when absent.
bool outstandingTake(const char *id);
// Releases every entry and the table itself (the close).
void outstandingDestroy();

// The group name of the first registered group whose handle is handle.
const char *getAttrGroup(const void *handle);

// A row of count values: a negative count, or a null array with values to
// read, is the caller's error.
inline bool validRow(const char *const *values, int count) {
    return count >= 0 && (values != nullptr || count == 0);
}

}  // namespace cplib

// Opening checks of the cp_ functions, inside a TRACE_FUNCTION scope.
#define CP_REQUIRE_STATE(expected, expectedName)                                      \
    do {                                                                              \
        if (cplib::state != (expected)) {                                             \
            TRACE_ERROR_MSG("Called with illegal state.  Expected %d (" expectedName  \
                            "), got %d.",                                             \
                            (expected), cplib::state);                                \
            TRACE_RETURN(CP_ERR_STATE);                                               \
        }                                                                             \
    } while (0)

// An argument the function cannot take: traced, and refused with the code
// the function gives for bad arguments.
#define CP_REFUSE_ARGUMENT(bad, code, what)                          \
    do {                                                             \
        if (bad) {                                                   \
            TRACE_ERROR_MSG("Argument refused: %s", (what));          \
            TRACE_RETURN(code);                                      \
        }                                                            \
    } while (0)

#endif
