// The request wait: receives agent messages until one can be handed to the
// application, records data and task requests as outstanding, and builds
// the caller's request record.
#include "provider_client/cp_internal.h"
#include "provider_client/request_handler.h"
#include "util/mem.h"
#include "util/trace.h"
#include "util/xml_parser.h"

namespace {

AGPTR *registeredGroup(const char *name) {
    return name ? static_cast<AGPTR *>(cplib::agHash->get(name)) : nullptr;
}

// Copies of every filter node that has both a name and a value, appended in
// order at *tail (none when tail is null); returns how many nodes lacked one.
int appendFilterCopies(const cp_RequestInfo *from, cp_RequestInfo **tail) {
    int skipped = 0;
    while (tail && *tail) tail = &(*tail)->next;
    for (; from; from = from->next) {
        if (!from->name || !from->value) {
            ++skipped;
            continue;
        }
        if (!tail) continue;
        cp_RequestInfo *node =
            static_cast<cp_RequestInfo *>(zun_calloc(1, sizeof(cp_RequestInfo)));
        if (!node) continue;
        cplib::replaceText(&node->name, from->name);
        cplib::replaceText(&node->value, from->value);
        cplib::replaceText(&node->op, from->op);
        cplib::replaceText(&node->logOp, from->logOp);
        // A node whose copies could not all be had is dropped whole.
        if (!node->name || !node->value || (from->op && !node->op) ||
            (from->logOp && !node->logOp)) {
            cplib::freeRequestInfoList(node);
            continue;
        }
        *tail = node;
        tail = &node->next;
    }
    return skipped;
}

const char kNotRegistered[] = "Requested attribute group was not registered for!!!";

// The record of a request accepted for group.
void describeRequest(cp_Request *record, const AGPTR *group, int type, const char *startedID) {
    record->handle = const_cast<void *>(group->handle);
    record->type = type;
    cplib::replaceText(&record->requestStartedID, startedID);
}

// Gives the record its copy of id and enters id as outstanding.  A request
// without both could never be answered: false then, the record without id.
bool takeRequestId(cp_Request *record, const char *id, OutstandingKind kind, AGPTR *group) {
    if (!id) return false;
    cplib::replaceText(&record->requestID, id);
    if (record->requestID && cplib::outstandingAdd(id, kind, group)) return true;
    cplib::replaceText(&record->requestID, nullptr);
    return false;
}

}  // namespace

extern "C" int cp_WaitForRequest(cp_Request **request) {
    TRACE_FUNCTION("cp_WaitForRequest");
    CP_REFUSE_ARGUMENT(request == nullptr, CP_ERR_STATE, "no address for the request");
    cp_Request *record = static_cast<cp_Request *>(zun_calloc(1, sizeof(cp_Request)));
    *request = record;
    if (!record) TRACE_RETURN(CP_ERR_NO_MEMORY);
    if (cplib::state != REG_COMPLETE_STATE) TRACE_RETURN(CP_ERR_STATE);

    bool accepted = false;
    while (!accepted) {
        ZUN::String message(256);
        if (!cplib::clientSocket->receive(message)) {
            record->type = CP_SHUTDOWN;
            // The rest of the stream cannot be framed any more.
            if (cplib::clientSocket->outOfMemory()) TRACE_RETURN(CP_ERR_NO_MEMORY);
            break;
        }
        ClientRequestXMLHandler handler;
        {
            Parser parser(&handler);
            parser.parse(message.data());
        }
        if (handler.getSubnode()) cplib::replaceText(&record->subnode, handler.getSubnode());

        if (handler.isDataRequest()) {
            const char *name = handler.getAttrGroup();
            TRACE_DETAIL_MSG("Got data request for attribute group %s", ztrace::traceText(name));
            AGPTR *group = registeredGroup(name);
            if (!group) {
                TRACE_ERROR_MSG("%s", kNotRegistered);
            } else if (takeRequestId(record, handler.getRequestID(), OUTSTANDING_DATA, group)) {
                describeRequest(record, group, CP_COLLECTDATA, handler.getRequestStartedID());
                accepted = true;
            }
        } else if (handler.isTaskRequest()) {
            if (takeRequestId(record, handler.getRequestID(), OUTSTANDING_TASK, nullptr)) {
                cplib::replaceText(&record->taskRequest, handler.getTaskRequest());
                cplib::replaceText(&record->taskRequestUser, handler.getTaskRequestUser());
                record->type = CP_TASKREQUEST;
                accepted = true;
            }
        } else if (handler.isRequestStartedRequest()) {
            const char *name = handler.getAttrGroup();
            TRACE_DETAIL_MSG("Got request start for attribute group %s", ztrace::traceText(name));
            AGPTR *group = registeredGroup(name);
            if (!group) {
                TRACE_ERROR_MSG("Requested attribute group <%s> was not registered!!!",
                                ztrace::traceText(name));
            } else {
                describeRequest(record, group, CP_REQUESTSTARTED, handler.getRequestStartedID());
                accepted = true;
            }
        } else if (handler.isRequestStoppedRequest()) {
            const char *name = handler.getAttrGroup();
            TRACE_DETAIL_MSG("Got request stop for attribute group %s", ztrace::traceText(name));
            AGPTR *group = registeredGroup(name);
            if (!group) {
                // Still handed out: as CP_SHUTDOWN without a handle.
                TRACE_ERROR_MSG("%s", kNotRegistered);
            } else {
                describeRequest(record, group, CP_REQUESTSTOPPED, handler.getRequestStartedID());
            }
            record->shuttingDown = handler.isShuttingDown();
            if (record->shuttingDown)
                TRACE_DETAIL_MSG("Agent is in the process of shutting down.");
            else
                TRACE_DETAIL_MSG("Agent is not in the process of shutting down.");
            accepted = true;
        } else if (handler.isShutdownRequest()) {
            record->type = CP_SHUTDOWN;
            accepted = true;
        } else {
            TRACE_ERROR_MSG("Unrecognized request type");
        }

        // Only the accepted message's filter conditions reach the record:
        // those of a rejected one belong to no request the caller is given
        // (a start for a group never registered must not filter the next
        // group's data).  Incomplete ones are traced either way.
        int skipped = appendFilterCopies(handler.getRequestInfoHead(),
                                         accepted ? &record->requestInfo : nullptr);
        for (int i = 0; i < skipped; ++i) TRACE_MSG("Received requestInfo with null name or value");
    }
    TRACE_RETURN(CP_OK);
}

extern "C" void cp_FreeRequest(cp_Request *request) {
    TRACE_FUNCTION("cp_FreeRequest");
    if (!request) TRACE_RETURN_VOID();
    zun_free(request->requestID);
    zun_free(request->requestStartedID);
    cplib::freeRequestInfoList(request->requestInfo);
    zun_free(request->taskRequest);
    zun_free(request->subnode);
    zun_free(request->taskRequestUser);
    zun_free(request);
}
