// The library's process-wide connection state, the open, the registration
// of attribute groups and its message, and the close.
#include <stdlib.h>
#include <string.h>

#include "provider_client/cp_internal.h"
#include "provider_client/protocol.h"
#include "util/number.h"

namespace cplib {

// Gates the calls: a successful open moves it to OPEN_SOCKET_STATE, which registering requires,
// and cp_RegistrationComplete moves it on, so no group can be added after that until the
// connection is opened anew.
int state = CLOSED_STATE;
// -1 means not chosen yet. Once set, the port outlives cp_CloseConnection, and a later open uses
// it without looking at CP_PORT again.
int port = -1;
int initial_string_size = 4096;
int percent_extra_increment = 100;
bool multiThreaded = false;
// Group name to AGPTR. The key is the record's own name pointer, not a second copy, so a name must
// live as long as its entry.
HashMap *agHash = nullptr;
HashMap *outstandingRequests = nullptr;
BASE_Lock outstandingReqHashLock = {};
ClientSocket *clientSocket = nullptr;

// A missing connection and a failed write give the same code, so callers need no null check of
// their own.
int sendMessage(const ZUN::String &message) {
    if (clientSocket == nullptr || !clientSocket->write(message)) return CP_ERR_WRITE;
    return CP_OK;
}

}  // namespace cplib

namespace {

const char kAgentAddress[] = "127.0.0.1";
const int kProtocolVersion = 5;
const int kMinimumStringSize = 256;
const int kRegistrationCapacity = 256;

// Decimal text to int: text that is not a number gives 0, and a value
// outside int's range is held at its end instead of wrapping.
int parseDecimal(const char *text) {
    int value;
    zun_read_int(text, &value);
    return value;
}

// The first property of the form NAME=value that starts with prefix, or
// null.
const char *findProperty(const char *const *properties, int count, const char *prefix) {
    size_t n = strlen(prefix);
    // The prefix carries its "=", so "CP_PORT=" does not match "CP_PORTS=1". Entries must not be
    // null; the open checks that before it searches.
    for (int i = 0; i < count; ++i)
        if (strncmp(properties[i], prefix, n) == 0) return properties[i];
    return nullptr;
}

void releaseGroup(AGPTR *group) {
    // The name is null when a newer registration has taken it over.
    zun_free(group->name);
    cplib::destroy(group->responseBuffer);
    zun_free(group);
}

}  // namespace

using namespace cplib;

extern "C" void cp_setPort(int newPort) {
    TRACE_FUNCTION("cp_setPort");
    port = newPort;
}

extern "C" int cp_OpenConnection(void) {
    TRACE_FUNCTION("cp_OpenConnection");
    TRACE_RETURN(cp_OpenConnectionWithProperties(nullptr, 0));
}

extern "C" int cp_OpenConnectionWithProperties(char *const *properties, int count) {
    TRACE_FUNCTION("cp_OpenConnectionWithProperties");
    // Refused before anything is touched, as a missing port is.
    CP_REFUSE_ARGUMENT(count < 0, CP_ERR_NO_PORT, "a negative property count");
    for (int i = 0; properties != nullptr && i < count; ++i)
        CP_REFUSE_ARGUMENT(properties[i] == nullptr, CP_ERR_NO_PORT, "a null property");
    // A null list with a positive count is treated as no properties, not as an error.
    bool haveProperties = properties != nullptr && count > 0;
    // A port set by cp_setPort wins, then the environment, then the property list.
    if (port == -1) {
        const char *env = getenv("CP_PORT");
        if (env != nullptr) {
            port = parseDecimal(env);
        } else if (haveProperties) {
            const char *entry = findProperty(properties, count, "CP_PORT=");
            if (entry == nullptr) {
                TRACE_MSG("CP_PORT not found in the proerties list");
                TRACE_RETURN(CP_ERR_NO_PORT);
            }
            // Skips the eight characters of the prefix: "CP_PORT=7500" gives 7500.
            port = parseDecimal(entry + strlen("CP_PORT="));
        } else {
            TRACE_MSG("CP_PORT not found in the environment");
            TRACE_RETURN(CP_ERR_NO_PORT);
        }
    }

    // Only the presence of the property counts; the text after "=" is not read. The flag ends up
    // as the threaded attribute of the registration message.
    if (haveProperties && findProperty(properties, count, "CP_MULTITHREADED=") != nullptr) {
        TRACE_MSG("Custom provider is multiThreaded.");
        multiThreaded = true;
    }

    // A failed open leaves its empty tables and socket object behind with
    // the state closed: release those too.
    if (state != CLOSED_STATE || clientSocket != nullptr || agHash != nullptr ||
        outstandingRequests != nullptr)
        cp_CloseConnection();

    // Stays the answer unless all three objects exist and the connect succeeds. With an agent that
    // refuses each attempt, open sleeps 2, 4, 8 and 16 seconds, so this call can block for about
    // 30 seconds before it fails.
    int result = CP_ERR_CONNECT;
    agHash = create<HashMap>();
    outstandingRequests = create<HashMap>();
    clientSocket = create<ClientSocket>(port, kAgentAddress);
    if (agHash != nullptr && outstandingRequests != nullptr && clientSocket != nullptr &&
        clientSocket->open()) {
        state = OPEN_SOCKET_STATE;
        result = CP_OK;
    }

    const char *size = BASE_GetEnv("CDP_CPCI_INITIAL_SIZE", nullptr);
    if (size != nullptr) initial_string_size = parseDecimal(size);
    // Catches small, negative and non-numeric settings alike: "100" and "abc" (read as 0) both
    // become 256. The size applies to response buffers of groups registered from now on.
    if (initial_string_size < kMinimumStringSize) initial_string_size = kMinimumStringSize;
    TRACE_RETURN(result);
}

extern "C" int cp_RegisterAttrGroup(const char *name, int version, const void *handle) {
    TRACE_FUNCTION("cp_RegisterAttrGroup");
    CP_REQUIRE_STATE(OPEN_SOCKET_STATE, "OPEN_SOCKET_STATE");
    CP_REFUSE_ARGUMENT(name == nullptr, CP_ERR_STATE, "a null group name");

    AGPTR *group = static_cast<AGPTR *>(zun_malloc(sizeof(AGPTR)));
    if (group == nullptr) {
        TRACE_ERROR_MSG("malloc failed for creating AGPTR.");
        TRACE_RETURN(CP_ERR_STATE);
    }
    group->name = zun_strdup(name);
    if (group->name == nullptr) {
        TRACE_ERROR_MSG("strdup failed for agPtr->name.");
        // Not releaseGroup: responseBuffer has not been set yet, and that function would destroy
        // whatever the raw memory holds.
        zun_free(group);
        TRACE_RETURN(CP_ERR_STATE);
    }
    group->version = version;
    // The pointer itself is kept, because getAttrGroup later finds the group by comparing
    // addresses. The caller's handle must therefore stay the same object in later calls.
    group->handle = handle;
    group->responseBuffer = create<ZUN::String>(initial_string_size);
    if (group->responseBuffer == nullptr || group->responseBuffer->failed()) {
        TRACE_ERROR_MSG("malloc failed for the response buffer of %s.", name);
        releaseGroup(group);
        TRACE_RETURN(CP_ERR_STATE);
    }
    group->responseBuffer->setPercentIncrement(percent_extra_increment);

    // A second registration of a name replaces the first.  The table keeps
    // the key pointer it has, which is the first record's name: the new
    // record takes that name over, so the table never holds a freed key.
    AGPTR *displaced = static_cast<AGPTR *>(agHash->get(name));
    if (displaced != nullptr) {
        zun_free(group->name);
        group->name = displaced->name;
        // Keeps releaseGroup from freeing the text that is still the table's key and now belongs
        // to the new record.
        displaced->name = nullptr;
        agHash->put(group->name, group);
        releaseGroup(displaced);
    } else if (!agHash->put(group->name, group)) {
        TRACE_ERROR_MSG("malloc failed for creating AGPTR.");
        // The table did not take the record, so it is still owned here.
        releaseGroup(group);
        TRACE_RETURN(CP_ERR_STATE);
    }
    TRACE_RETURN(CP_OK);
}

extern "C" int cp_RegistrationComplete(void) {
    TRACE_FUNCTION("cp_RegistrationComplete");
    CP_REQUIRE_STATE(OPEN_SOCKET_STATE, "OPEN_SOCKET_STATE");

    ZUN::String message(kRegistrationCapacity);
    bool built = true;
    message.append("<cpciRegister ver=\"");
    message.appendItoa(kProtocolVersion);
    message.append('"');
    if (multiThreaded) message.append(" threaded=\"1\"");
    message.append("><attrGroupList>");
    HashMapIterator it = agHash->iterator();
    while (it.hasNext()) {
        it.next();
        const AGPTR *group = static_cast<const AGPTR *>(it.getData());
        message.append("<attrGroup name=\"");
        // appendEscaped stands first so that it runs for each group even after an earlier failure;
        // built then stays false to the end. Escaping keeps a quote or "<" in a name from breaking
        // the attribute.
        built = cplib::appendEscaped(message, group->name) && built;
        message.append("\" ver=\"");
        message.appendItoa(group->version);
        message.append("\"/>");
    }
    // The line feed after the last ">" completes the pair that ClientSocket::receive also takes as
    // the end of a message.
    message.append("</attrGroupList></cpciRegister>\n");

    int result = CP_OK;
    if (!built || message.failed()) {
        TRACE_ERROR_MSG("malloc failed");
        result = CP_ERR_WRITE;
    } else {
        result = sendMessage(message);
    }
    // The state advances whether or not the message went out.
    state = REG_COMPLETE_STATE;
    TRACE_RETURN(result);
}

// Works from any state, also after a failed open or a second time, since each table and the socket
// may be null. The port, the threading flag and the initial size are kept for the next open.
extern "C" int cp_CloseConnection(void) {
    TRACE_FUNCTION("cp_CloseConnection");
    // Sets the descriptor to -1, so the destructor that runs below does not close the same number
    // again.
    if (clientSocket != nullptr) clientSocket->closeSocket();
    state = CLOSED_STATE;
    destroy(clientSocket);
    clientSocket = nullptr;
    outstandingDestroy();
    BASE_DestroyLock(&outstandingReqHashLock);
    if (agHash != nullptr) {
        HashMapIterator it = agHash->iterator();
        while (it.hasNext()) {
            it.next();
            // The table holds the records as untyped pointers, so they are released one by one
            // before the table itself goes.
            releaseGroup(static_cast<AGPTR *>(it.getData()));
        }
        destroy(agHash);
        agHash = nullptr;
    }
    TRACE_RETURN(CP_OK);
}

// Walks the whole table, because it is keyed by name and not by handle. Returns null when no group
// has this handle or nothing is open. The name still belongs to the record: it survives a repeated
// registration, which hands it on, but not cp_CloseConnection.
const char *cplib::getAttrGroup(const void *handle) {
    TRACE_FUNCTION("getAttrGroup");
    const char *name = nullptr;
    if (agHash != nullptr) {
        HashMapIterator it = agHash->iterator();
        while (name == nullptr && it.hasNext()) {
            it.next();
            const AGPTR *group = static_cast<const AGPTR *>(it.getData());
            if (group->handle == handle) name = group->name;
        }
    }
    TRACE_RETURN(name);
}
