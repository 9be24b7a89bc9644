// The display exports: each parameter goes to the host as a fresh heap copy
// that lives for the call only.
#include "plugin/exports.h"
#include "plugin/host_interface.h"
#include "util/mem.h"
#include "util/trace.h"

namespace {

// Copies the parameters, shows the message and frees the copies in one call, so the host works on
// texts of its own and the caller's stay untouched.
void showMessage(const char *messageId, const char *const *params, int count,
                 const char *messageFile) {
    // There are two slots, so count must be 0, 1 or 2, which is what the three exports pass.
    char *copies[2] = {nullptr, nullptr};
    // A null parameter is passed on as an empty text.
    for (int i = 0; i < count; ++i) copies[i] = zun_strdup(params[i] ? params[i] : "");
    // With no parameters the host gets null instead of an array, as its interface allows.
    displayMsg(messageId, count > 0 ? copies : nullptr, messageFile, 1, count, 1);
    for (int i = 0; i < count; ++i) zun_free(copies[i]);
}

}  // namespace

extern "C" void displayNoParamMsg(const char *messageId, const char *messageFile) {
    TRACE_FUNCTION("displayNoParamMsg");
    showMessage(messageId, nullptr, 0, messageFile);
}

extern "C" void displayOneParamMsg(const char *param, const char *messageId,
                                   const char *messageFile) {
    TRACE_FUNCTION("displayOneParamMsg");
    const char *params[1] = {param};
    showMessage(messageId, params, 1, messageFile);
}

extern "C" void displayTwoParamMsg(const char *param1, const char *param2,
                                   const char *messageId, const char *messageFile) {
    TRACE_FUNCTION("displayTwoParamMsg");
    const char *params[2] = {param1, param2};
    showMessage(messageId, params, 2, messageFile);
}
