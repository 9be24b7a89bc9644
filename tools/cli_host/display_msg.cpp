// displayMsg: the catalogued text of a message id on standard output,
// "<number><severity> <text>", with its parameters filled in.
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/cli_host/call_log.h"
#include "tools/cli_host/message_catalog.h"
#include "plugin/host_interface.h"

extern "C" void displayMsg(const char *messageId, char **params, const char *messageFile,
                           int display, int count, int wrap) {
    std::string id = messageId ? messageId : "";
    std::string call = "displayMsg " + id + " " + (messageFile ? messageFile : "<null>") + " " +
                       std::to_string(display) + " " + std::to_string(count) + " " + std::to_string(wrap);
    // A null params skips the loop whatever count says; a null element is logged as <null>.
    for (int i = 0; i < count && params; ++i) call += std::string(" [") + (params[i] ? params[i] : "<null>") + "]";
    host::logCall(call);
    // Only the part before '@' is the key: "102E@x" gives "102E". Without an '@', find returns
    // npos and substr keeps the whole id.
    std::string key = id.substr(0, id.find('@'));
    std::string file = host::messageDirectory() + "/" + (messageFile ? messageFile : "");
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    std::string text;
    // A file that did not open leaves the stream failed, so it ends in the same fallback text as a
    // key that is not found.
    if (!in || !host::findMessageText(content.str(), key, &text)) {
        text = "(no text for this message in " + file + ")";
        // With a count of 2 this appends " %1 %2", so that fillParameters below shows the values
        // even without a catalog text.
        for (int i = 0; i < count && params; ++i) text += std::string(" %") + char('1' + i);
    }
    std::string shown = host::fillParameters(text, params, count);
    printf("%s %s\n", key.c_str(), shown.c_str());
    fflush(stdout);
}
