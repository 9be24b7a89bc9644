// Feeds arbitrary bytes, as one agent message, through the parser into the
// request handler, and checks what the wait relies on: every text it hands
// out is a whole NUL-terminated copy, the filter list ends, a shutdown
// element always leaves shuttingDown set unless a later stop cleared it, and
// no trace ever formats a null text (which would print as "(null)").
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/framework/framework_control.h"
#include "provider_client/request_handler.h"
#include "util/mem.h"
#include "util/xml_parser.h"

namespace {

void touch(const char *text) {
    if (text) (void)strlen(text);
}

// Some runs fail every allocation after the first few, so that the copies
// the handler cannot have are exercised too.
int gateBudget = -1;
int gate(size_t) { return gateBudget < 0 || gateBudget-- > 0; }

bool inputHasNullText = false;
void sink(const FW_TraceRecord *record, void *) {
    if (!record->text) abort();
    if (!inputHasNullText && strstr(record->text, "(null)")) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses an allocation budget; the rest is the message.
    gateBudget = data[0] < 200 ? -1 : data[0] - 200;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    inputHasNullText = text.find("(null)") != std::string::npos;
    static bool tracing = [] {
        FW_SetTraceSink(sink, nullptr);
        FW_SetLevels("all");
        return true;
    }();
    (void)tracing;

    zun_alloc_gate_fn previous = zun_set_alloc_gate(gate);
    {
        ClientRequestXMLHandler handler;
        {
            Parser parser(&handler);
            parser.parse(&text[0]);
        }
        touch(handler.getRequestID());
        touch(handler.getRequestStartedID());
        touch(handler.getSubnode());
        touch(handler.getAttrGroup());
        touch(handler.getTaskRequest());
        touch(handler.getTaskRequestUser());
        size_t nodes = 0;
        for (const cp_RequestInfo *n = handler.getRequestInfoHead(); n; n = n->next) {
            touch(n->name);
            touch(n->value);
            touch(n->op);
            touch(n->logOp);
            if (++nodes > size) abort();  // a cycle
        }
        if (handler.isShutdownRequest() && !handler.isShuttingDown() &&
            !handler.isRequestStoppedRequest())
            abort();
    }
    zun_set_alloc_gate(previous);
    return 0;
}
