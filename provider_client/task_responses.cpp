// Answers to task requests: a return code and, optionally, lines of output.
#include "provider_client/cp_internal.h"
#include "provider_client/protocol.h"
#include "provider_client/response_common.h"
#include "util/trace.h"

namespace {

// <taskResponse id="ID" rc="RC"/> or, with outputs, the long form.
bool buildTaskResponse(ZUN::String &message, int returnCode, const char *id,
                       const char *const *instances, int instanceCount,
                       const char *const *outputs, int outputCount) {
    message.append("<taskResponse id=\"");
    if (!cplib::appendEscaped(message, id)) return false;
    message.append("\" rc=\"");
    message.appendItoa(returnCode);
    message.append('"');
    if (outputs && outputCount > 0) {
        message.append('>');
        if (!cplib::buildActionXMLSegment(message, outputs, outputCount, instances, instanceCount))
            return false;
        message.append("</taskResponse>");
    } else {
        message.append("/>");
    }
    message.append('\n');
    return !message.failed();
}

}  // namespace

extern "C" int cp_SendTaskRCWithOutput(int returnCode, const char *id,
                                       char *const *instances, int instanceCount,
                                       char *const *outputs, int outputCount) {
    TRACE_FUNCTION("cp_SendTaskRCWithOutput");
    if (cplib::state != REG_COMPLETE_STATE) TRACE_RETURN(CP_ERR_STATE);
    // Null arrays are none; a negative count is the caller's error.
    CP_REFUSE_ARGUMENT(instanceCount < 0 || outputCount < 0, CP_ERR_NOT_OUTSTANDING,
                       "a negative count");
    // Any outstanding id is accepted, a data request's too.
    OutstandingRequest entry;
    if (!id || !cplib::outstandingFind(id, &entry)) {
        TRACE_ERROR_MSG("Did not find id %s", ztrace::traceText(id));
        TRACE_RETURN(CP_ERR_NOT_OUTSTANDING);
    }
    ZUN::String message(static_cast<int>(sizeof("<taskResponse id=\"") - 1));
    if (!buildTaskResponse(message, returnCode, id, instances, instanceCount, outputs,
                           outputCount)) {
        cplib::printQmt("Qmt cp_SendTaskRCWithOutput no memory in string buffer\n");
        TRACE_RETURN(CP_ERR_NO_MEMORY);
    }
    // The request ends here, before the send, whatever the send does; a
    // concurrent answer that took it first wins.
    if (!cplib::outstandingTake(id)) {
        TRACE_ERROR_MSG("Did not find id %s", id);
        TRACE_RETURN(CP_ERR_NOT_OUTSTANDING);
    }
    TRACE_RETURN(cplib::sendMessage(message));
}

extern "C" int cp_SendTaskRC(int returnCode, const char *id) {
    TRACE_FUNCTION("cp_SendTaskRC");
    TRACE_RETURN(cp_SendTaskRCWithOutput(returnCode, id, nullptr, 0, nullptr, 0));
}
