// ClientRequestXMLHandler: turns one agent request message into flags and
// texts, reacting to each start tag by its element name alone (no nesting or
// order checks).  The wait creates one per message, parses the message with
// it and copies what it needs; deciding the request kind is the wait's job.
//
// Every text is a copy owned by the handler; accessors return the handler's
// own fields, which die with it.
#ifndef ZUN_PROVIDER_CLIENT_REQUEST_HANDLER_H
#define ZUN_PROVIDER_CLIENT_REQUEST_HANDLER_H

#include "zun/cp.h"
#include "util/xml_parser.h"

class ClientRequestXMLHandler : public XMLHandler {
public:
    ClientRequestXMLHandler();
    ~ClientRequestXMLHandler() override;

    void startElement(const char *name, const HashMap &attributes) override;
    void endElement(const char *name) override;
    void fatalError(const char *message) override;
    using XMLHandler::fatalError;

    const char *getRequestID() const { return requestID; }
    const char *getRequestStartedID() const { return requestStartedID; }
    const char *getSubnode() const { return subnode; }
    const char *getAttrGroup() const { return attrGroup; }
    const char *getTaskRequest() const { return taskRequest; }
    const char *getTaskRequestUser() const { return taskRequestUser; }
    bool isDataRequest() const { return dataRequestFlag; }
    bool isTaskRequest() const { return taskRequestFlag; }
    bool isRequestStartedRequest() const { return requestStartedFlag; }
    bool isRequestStoppedRequest() const { return requestStoppedFlag; }
    bool isShutdownRequest() const { return shutdownFlag; }
    bool isShuttingDown() const { return shuttingDown; }
    const cp_RequestInfo *getRequestInfoHead() const { return requestInfoHead; }

private:
    ClientRequestXMLHandler(const ClientRequestXMLHandler &) = delete;
    ClientRequestXMLHandler &operator=(const ClientRequestXMLHandler &) = delete;

    char *attrGroup = nullptr;
    char *taskRequest = nullptr;
    char *requestID = nullptr;
    char *requestStartedID = nullptr;
    char *subnode = nullptr;
    cp_RequestInfo *requestInfoHead = nullptr;
    cp_RequestInfo **requestInfoTail = &requestInfoHead;  // appends without a walk
    bool dataRequestFlag = false;
    bool taskRequestFlag = false;
    bool requestStartedFlag = false;
    bool requestStoppedFlag = false;
    bool shuttingDown = false;
    bool shutdownFlag = false;
    char *taskRequestUser = nullptr;
};

namespace cplib {

// Replaces *field with a copy of value (null when value is null or the copy
// could not be had), releasing the earlier copy.
void replaceText(char **field, const char *value);

// Releases every node of a filter list with its four texts.
void freeRequestInfoList(cp_RequestInfo *head);

}  // namespace cplib

#endif
