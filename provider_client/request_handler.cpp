/*
 * Gathers the attributes of a message's start tags into the handler's fields, from which
 * cp_WaitForRequest picks the request kind once parsing is over. Flags and texts add up across
 * tags and are not reset between messages, so one handler serves one message. Texts are stored
 * through replaceText, and requestInfo elements become list nodes in document order. The wait uses
 * replaceText and freeRequestInfoList for its own records too.
 */
#include "provider_client/request_handler.h"

#include <string.h>
#include <strings.h>

#include "util/mem.h"
#include "util/trace.h"

void cplib::replaceText(char **field, const char *value) {
    // Copied before the old text is released, so value may point into *field itself.
    char *copy = value ? zun_strdup(value) : nullptr;
    zun_free(*field);
    *field = copy;
}

void cplib::freeRequestInfoList(cp_RequestInfo *head) {
    while (head) {
        // Read first, since the node is gone by the time the loop advances.
        cp_RequestInfo *next = head->next;
        zun_free(head->name);
        zun_free(head->value);
        zun_free(head->op);
        zun_free(head->logOp);
        zun_free(head);
        head = next;
    }
}

namespace {

const char *attribute(const HashMap &attributes, const char *name) {
    return static_cast<const char *>(attributes.get(name));
}

}  // namespace

ClientRequestXMLHandler::ClientRequestXMLHandler() {}

ClientRequestXMLHandler::~ClientRequestXMLHandler() {
    zun_free(attrGroup);
    zun_free(taskRequest);
    zun_free(taskRequestUser);
    zun_free(requestID);
    zun_free(requestStartedID);
    zun_free(subnode);
    cplib::freeRequestInfoList(requestInfoHead);
}

void ClientRequestXMLHandler::startElement(const char *name, const HashMap &attributes) {
    TRACE_FUNCTION("ClientRequestXMLHandler::startElement");
    // Looked up on whatever element arrives, even an unknown one; the last element carrying it
    // wins.
    const char *sub = attribute(attributes, "subnode");
    if (sub) cplib::replaceText(&subnode, sub);
    // An attribute the element should carry: copied, or its absence traced.
    auto copyOrTrace = [&](char **field, const char *attr, const char *missing) {
        // A missing attribute leaves the field's earlier text in place, whereas a direct
        // replaceText with null clears it.
        const char *value = attribute(attributes, attr);
        if (value)
            cplib::replaceText(field, value);
        else
            TRACE_DETAIL_MSG("%s", missing);
    };

    if (strcmp(name, "dataRequest") == 0) {
        dataRequestFlag = true;
        copyOrTrace(&requestID, "id", "id is null");
        copyOrTrace(&requestStartedID, "requestStartedID", "requestStartedID is null");
    } else if (strcmp(name, "taskRequest") == 0) {
        TRACE_DETAIL_MSG("received task request");
        taskRequestFlag = true;
        copyOrTrace(&requestID, "id", "id is null");
    } else if (strcmp(name, "attrGroup") == 0) {
        cplib::replaceText(&attrGroup, attribute(attributes, "name"));
    } else if (strcmp(name, "task") == 0) {
        cplib::replaceText(&taskRequest, attribute(attributes, "command"));
        const char *user = attribute(attributes, "user");
        if (user) cplib::replaceText(&taskRequestUser, user);
    } else if (strcmp(name, "startRequestInfo") == 0) {
        TRACE_DETAIL_MSG("request started");
        requestStartedFlag = true;
        copyOrTrace(&requestStartedID, "requestStartedID",
                    "request started - requestStartedID is null");
        // Start and stop messages name the group in "ag", data requests in an attrGroup element;
        // both end up in the same field.
        cplib::replaceText(&attrGroup, attribute(attributes, "ag"));
    } else if (strcmp(name, "stopRequestInfo") == 0) {
        TRACE_DETAIL_MSG("request stopped");
        requestStoppedFlag = true;
        cplib::replaceText(&requestStartedID, attribute(attributes, "requestStartedID"));
        cplib::replaceText(&attrGroup, attribute(attributes, "ag"));
        const char *down = attribute(attributes, "shuttingDown");
        // Bytewise, as an upper-case conversion in the C locale would compare.
        shuttingDown = down && strcasecmp(down, "TRUE") == 0;
    } else if (strcmp(name, "requestInfo") == 0) {
        TRACE_DETAIL_MSG("request filter info");
        cp_RequestInfo *node =
            static_cast<cp_RequestInfo *>(zun_calloc(1, sizeof(cp_RequestInfo)));
        // Without memory this condition is dropped and the list stays as it was.
        if (!node) TRACE_RETURN_VOID();
        // A node lacking name or value is still linked; the wait skips and counts it when copying.
        copyOrTrace(&node->name, "name", "request filter info - name is null");
        copyOrTrace(&node->value, "value", "request filter info - value is null");
        cplib::replaceText(&node->op, attribute(attributes, "op"));
        cplib::replaceText(&node->logOp, attribute(attributes, "logOp"));
        *requestInfoTail = node;
        // The first node lands in requestInfoHead, the second in the first one's next; the zeroed
        // next of the newest node ends the list.
        requestInfoTail = &node->next;
        TRACE_DETAIL_MSG("received requestInfo %s, val %s", ztrace::traceText(node->name),
                         ztrace::traceText(node->value));
    } else if (strcmp(name, "shutdown") == 0) {
        // The wait tests this flag last, so a message that also holds a dataRequest is treated as
        // a data request.
        shutdownFlag = true;
        shuttingDown = true;
    } else {
        TRACE_DETAIL_MSG("unknown element:<%s>", name);
    }
}

void ClientRequestXMLHandler::endElement(const char *) {}

// Only traces: what earlier tags stored remains, and the wait decides from that.
void ClientRequestXMLHandler::fatalError(const char *message) {
    TRACE_FUNCTION("ClientRequestXMLHandler::fatalError");
    TRACE_MSG("Client request parse error found: %s\n", ztrace::traceText(message));
}
