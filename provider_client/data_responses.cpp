// Answers to data requests: rows collected in the group's response buffer,
// then sent as one data response, or a data error in their place.
#include "provider_client/cp_internal.h"
#include "provider_client/protocol.h"
#include "provider_client/response_common.h"
#include "util/trace.h"

namespace {

const char kHeaderMark[] = "<dataResponse";

// The opening of a data response or data error, id and group name escaped.
// On failure the message keeps its earlier content (or has lost its storage).
bool appendDataResponseHeader(ZUN::String &message, const char *id, const char *group) {
    int before = message.size();
    message.append("<dataResponse id=\"");
    bool ok = cplib::appendEscaped(message, id);
    if (ok) {
        message.append("\"><attrGroup name=\"");
        ok = cplib::appendEscaped(message, group);
    }
    if (ok) message.append("\">");
    if (ok && message.c_str()) return true;
    if (message.c_str()) message.setLength(before);
    return false;
}

// The group of the outstanding data request id; null for an id that is
// null, unknown, or a task's.
AGPTR *outstandingDataGroup(const char *id) {
    OutstandingRequest entry;
    if (!id || !cplib::outstandingFind(id, &entry) || entry.kind != OUTSTANDING_DATA)
        return nullptr;
    return entry.group;
}

// A buffer that lost its storage is reported and replaced, so that the
// group's next answer can be built.
bool responseBufferLost(AGPTR *group, const char *report) {
    if (group->responseBuffer && group->responseBuffer->c_str()) return false;
    cplib::printQmt("%s", report);
    cplib::recreateResponseBuffer(group);
    return true;
}

}  // namespace

// Opening of the three data functions, inside their TRACE_FUNCTION scope.
#define CP_FIND_DATA_GROUP(group, id)                                     \
    CP_REQUIRE_STATE(REG_COMPLETE_STATE, "REG_COMPLETE_STATE");           \
    AGPTR *group = outstandingDataGroup(id);                              \
    if (!group) {                                                         \
        TRACE_ERROR_MSG("Did not find id %s", ztrace::traceText(id));        \
        TRACE_RETURN(CP_ERR_NOT_OUTSTANDING);                             \
    }

extern "C" int cp_SetAttributeValues(char *const *values, int count, const char *id) {
    TRACE_FUNCTION("cp_SetAttributeValues");
    CP_FIND_DATA_GROUP(group, id);
    if (responseBufferLost(group, "Qmt cp_SetAttributeValues no memory in string buffer1\n"))
        TRACE_RETURN(CP_ERR_NO_MEMORY);
    ZUN::String &buffer = *group->responseBuffer;
    // A refused escape fails here; a header that lost the storage is
    // reported with the estimate below.
    if (buffer.indexOf(kHeaderMark) < 0 && !appendDataResponseHeader(buffer, id, group->name) &&
        buffer.c_str())
        TRACE_RETURN(CP_ERR_NO_MEMORY);

    int estimate = cplib::rowEstimate(buffer.size(), values, count);
    buffer.reserve(estimate);
    if (!buffer.c_str()) {
        cplib::printQmt("Qmt cp_SetAttributeValues Out of Memory attempting to obtain %d bytes1\n",
                 estimate);
        TRACE_RETURN(CP_ERR_NO_MEMORY);
    }
    // Escaping can fail, and escaped text can outgrow the estimate, whose
    // growth can fail too.
    if (!cplib::buildInstanceXMLSegment(buffer, values, count)) TRACE_RETURN(CP_ERR_NO_MEMORY);
    TRACE_RETURN(buffer.c_str() ? CP_OK : CP_ERR_NO_MEMORY);
}

extern "C" int cp_SendData(const char *id) {
    TRACE_FUNCTION("cp_SendData");
    CP_FIND_DATA_GROUP(group, id);
    if (responseBufferLost(group, "Qmt cp_SendData no memory in string buffer\n"))
        TRACE_RETURN(CP_ERR_NO_MEMORY);
    ZUN::String &buffer = *group->responseBuffer;
    if (buffer.indexOf(kHeaderMark) < 0 && !appendDataResponseHeader(buffer, id, group->name))
        TRACE_RETURN(CP_ERR_NO_MEMORY);
    buffer.append("</attrGroup></dataResponse>\n");
    if (!buffer.c_str()) TRACE_RETURN(CP_ERR_NO_MEMORY);

    int rc = cplib::sendMessage(buffer);
    buffer.setLength(0);
    cplib::outstandingTake(id);
    TRACE_RETURN(rc);
}

extern "C" int cp_SendError(int returnCode, const char *id) {
    TRACE_FUNCTION("cp_SendError");
    CP_FIND_DATA_GROUP(group, id);
    // The error is built apart from the rows, so it goes out even when the
    // group's buffer had been lost.
    responseBufferLost(group, "Qmt cp_SendError no memory in string buffer\n");

    ZUN::String message(256);
    if (!appendDataResponseHeader(message, id, group->name)) TRACE_RETURN(CP_ERR_NO_MEMORY);
    message.append("<error rc=\"");
    message.appendItoa(returnCode);
    message.append("\"/></attrGroup></dataResponse>\n");
    if (!message.c_str()) TRACE_RETURN(CP_ERR_NO_MEMORY);

    int rc = cplib::sendMessage(message);
    group->responseBuffer->setLength(0);
    cplib::outstandingTake(id);
    TRACE_RETURN(rc);
}
