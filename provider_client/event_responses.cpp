// Unsolicited events about a registered attribute group: one row of values,
// or an error code, each in a message of its own.
#include "provider_client/cp_internal.h"
#include "provider_client/protocol.h"
#include "provider_client/response_common.h"
#include "util/trace.h"

namespace {

// <pureEvent [subnode="S"]><attrGroup name="NAME">, subnode and name escaped.
bool appendEventOpening(ZUN::String &message, const char *subnode, const char *group) {
    message.append("<pureEvent");
    if (subnode) {
        message.append(" subnode=\"");
        if (!cplib::appendEscaped(message, subnode)) return false;
        message.append('"');
    }
    message.append("><attrGroup name=\"");
    if (!cplib::appendEscaped(message, group)) return false;
    message.append("\">");
    return !message.failed();
}

}  // namespace

// Opening of the event functions, inside their TRACE_FUNCTION scope: the
// state, then the group's name from its handle.
#define CP_FIND_EVENT_GROUP(name, handle)                        \
    CP_REQUIRE_STATE(REG_COMPLETE_STATE, "REG_COMPLETE_STATE");  \
    const char *name = cplib::getAttrGroup(handle);                     \
    if (!name) TRACE_RETURN(CP_ERR_UNKNOWN_HANDLE)

extern "C" int cp_SendSubnodeEventData(char *const *values, int count, const void *handle,
                                       const char *subnode) {
    TRACE_FUNCTION("cp_SendSubnodeEventData");
    CP_FIND_EVENT_GROUP(name, handle);
    CP_REFUSE_ARGUMENT(!cplib::validRow(values, count), CP_ERR_UNKNOWN_HANDLE,
                       "a negative count or no values");
    ZUN::String message(256);
    // A refused escape, a lost message and a row or trailer that could not
    // be had all end here, with the estimate in the report.
    bool built = appendEventOpening(message, subnode, name);
    int estimate = 0;
    // The row as a data answer adds it; without an opening only measured.
    if (built)
        built = cplib::appendRow(message, values, count, &estimate);
    else
        estimate = cplib::rowEstimate(message.size(), values, count);
    if (built) message.append("</attrGroup></pureEvent>\n");
    if (!built || message.failed()) {
        cplib::printQmt("Qmt cp_SendEventData Out of Memory attempting to obtain %d bytes\n", estimate);
        TRACE_RETURN(CP_ERR_NO_MEMORY);
    }
    TRACE_RETURN(cplib::sendMessage(message));
}

extern "C" int cp_SendEventData(char *const *values, int count, const void *handle) {
    TRACE_FUNCTION("cp_SendEventData");
    TRACE_RETURN(cp_SendSubnodeEventData(values, count, handle, nullptr));
}

extern "C" int cp_SendSubnodeEventError(int returnCode, const void *handle, const char *subnode) {
    TRACE_FUNCTION("cp_SendSubnodeEventError");
    CP_FIND_EVENT_GROUP(name, handle);
    ZUN::String message(256);
    bool built = appendEventOpening(message, subnode, name);
    if (built) {
        message.append("<error rc=\"");
        message.appendItoa(returnCode);
        message.append("\"/></attrGroup></pureEvent>\n");
    }
    if (!built || message.failed()) {
        cplib::printQmt("Qmt cp_SendEventError no memory in string buffer\n");
        TRACE_RETURN(CP_ERR_NO_MEMORY);
    }
    TRACE_RETURN(cplib::sendMessage(message));
}

extern "C" int cp_SendEventError(int returnCode, const void *handle) {
    TRACE_FUNCTION("cp_SendEventError");
    TRACE_RETURN(cp_SendSubnodeEventError(returnCode, handle, nullptr));
}
