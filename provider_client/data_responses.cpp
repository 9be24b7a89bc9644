// Answers to data requests: rows collected in the group's response buffer,
// then sent as one data response, or a data error in their place.
#include <string.h>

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
    if (ok && !message.failed()) return true;
    if (!message.failed()) message.setLength(before);
    return false;
}

// The buffer holds nothing, or a header and the rows after it: the header
// is looked for at the start only.
bool lacksHeader(const ZUN::String &buffer) {
    return strncmp(buffer.c_str(), kHeaderMark, sizeof kHeaderMark - 1) != 0;
}

// The group of the outstanding data request id; null for an id that is
// null, unknown, or a task's.  *rowsLost tells whether its answer lost a row.
AGPTR *outstandingDataGroup(const char *id, bool *rowsLost) {
    OutstandingRequest entry;
    if (!id || !cplib::outstandingFind(id, &entry) || entry.kind != OUTSTANDING_DATA)
        return nullptr;
    *rowsLost = entry.rowsLost;
    return entry.group;
}

// An answer that lost a row never goes out as data: what it had in the
// buffer is dropped, so that no other answer carries it, and every later
// row or send for the id is refused until an error answers it.
void loseAnswer(const char *id, AGPTR *group) {
    cplib::outstandingMarkLost(id);
    if (group->responseBuffer && !group->responseBuffer->failed()) group->responseBuffer->setLength(0);
}

// A buffer that lost its storage is reported and replaced, so that the
// group's next answer can be built.
bool responseBufferLost(AGPTR *group, const char *report) {
    if (group->responseBuffer && !group->responseBuffer->failed()) return false;
    cplib::printQmt("%s", report);
    cplib::recreateResponseBuffer(group);
    return true;
}

const char kSetNoMemory[] = "Qmt cp_SetAttributeValues no memory in string buffer1\n";
const char kSendNoMemory[] = "Qmt cp_SendData no memory in string buffer\n";
const char kErrorNoMemory[] = "Qmt cp_SendError no memory in string buffer\n";

}  // namespace

// Opening of the three data functions, inside their TRACE_FUNCTION scope.
#define CP_FIND_DATA_GROUP(group, rowsLost, id)                           \
    CP_REQUIRE_STATE(REG_COMPLETE_STATE, "REG_COMPLETE_STATE");           \
    bool rowsLost = false;                                                \
    AGPTR *group = outstandingDataGroup(id, &rowsLost);                   \
    if (!group) {                                                         \
        TRACE_ERROR_MSG("Did not find id %s", ztrace::traceText(id));        \
        TRACE_RETURN(CP_ERR_NOT_OUTSTANDING);                             \
    }

extern "C" int cp_SetAttributeValues(char *const *values, int count, const char *id) {
    TRACE_FUNCTION("cp_SetAttributeValues");
    CP_FIND_DATA_GROUP(group, rowsLost, id);
    CP_REFUSE_ARGUMENT(!cplib::validRow(values, count), CP_ERR_NOT_OUTSTANDING,
                       "a negative count or no values");
    bool bufferLost = responseBufferLost(group, kSetNoMemory);
    if (bufferLost || rowsLost) {
        if (!bufferLost) cplib::printQmt("%s", kSetNoMemory);
        loseAnswer(id, group);
        TRACE_RETURN(CP_ERR_NO_MEMORY);
    }
    ZUN::String &buffer = *group->responseBuffer;
    // A refused escape fails here; a header that lost the storage is
    // reported with the estimate below.
    if (lacksHeader(buffer) && !appendDataResponseHeader(buffer, id, group->name) &&
        !buffer.failed()) {
        cplib::printQmt("%s", kSetNoMemory);
        loseAnswer(id, group);
        TRACE_RETURN(CP_ERR_NO_MEMORY);
    }

    int estimate = 0;
    // A lost buffer is reported by the next call.
    if (!cplib::appendRow(buffer, values, count, &estimate)) {
        cplib::printQmt("Qmt cp_SetAttributeValues Out of Memory attempting to obtain %d bytes1\n",
                 estimate);
        loseAnswer(id, group);
        TRACE_RETURN(CP_ERR_NO_MEMORY);
    }
    TRACE_RETURN(CP_OK);
}

extern "C" int cp_SendData(const char *id) {
    TRACE_FUNCTION("cp_SendData");
    CP_FIND_DATA_GROUP(group, rowsLost, id);
    // No rows of an id whose buffer was lost before its call were kept: it
    // lost none, unless it is marked.
    bool bufferLost = responseBufferLost(group, kSendNoMemory);
    if (bufferLost || rowsLost) {
        if (!bufferLost) cplib::printQmt("%s", kSendNoMemory);
        TRACE_RETURN(CP_ERR_NO_MEMORY);
    }
    ZUN::String &buffer = *group->responseBuffer;
    const bool hadRows = !lacksHeader(buffer);
    bool built = hadRows || appendDataResponseHeader(buffer, id, group->name);
    if (built) buffer.append("</attrGroup></dataResponse>\n");
    if (!built || buffer.failed()) {
        // Reported now, and a lost buffer replaced now: an answer without
        // rows can be retried, one whose rows went with the buffer cannot.
        cplib::printQmt("%s", kSendNoMemory);
        if (hadRows) loseAnswer(id, group);
        if (buffer.failed()) cplib::recreateResponseBuffer(group);
        TRACE_RETURN(CP_ERR_NO_MEMORY);
    }

    int rc = cplib::sendMessage(buffer);
    buffer.setLength(0);
    cplib::releaseGrownBuffer(group);
    cplib::outstandingTake(id);
    TRACE_RETURN(rc);
}

extern "C" int cp_SendError(int returnCode, const char *id) {
    TRACE_FUNCTION("cp_SendError");
    CP_FIND_DATA_GROUP(group, rowsLost, id);
    (void)rowsLost;  // an error is the one answer a lost one may have
    // The error is built apart from the rows, so it goes out even when the
    // group's buffer had been lost.
    responseBufferLost(group, kErrorNoMemory);

    ZUN::String message(256);
    bool built = appendDataResponseHeader(message, id, group->name);
    if (built) {
        message.append("<error rc=\"");
        message.appendItoa(returnCode);
        message.append("\"/></attrGroup></dataResponse>\n");
    }
    if (!built || message.failed()) {
        cplib::printQmt("%s", kErrorNoMemory);
        TRACE_RETURN(CP_ERR_NO_MEMORY);
    }

    int rc = cplib::sendMessage(message);
    group->responseBuffer->setLength(0);
    cplib::releaseGrownBuffer(group);
    cplib::outstandingTake(id);
    TRACE_RETURN(rc);
}
