/*
 * Looks up a message text in a catalog file's content and fills in its parameters. The caller gets
 * the folder from messageDirectory, reads the file itself, and passes the content to
 * findMessageText and the resulting text to fillParameters. The lookup is a plain text search, not
 * an XML parse, so an opening tag with other spacing or further attributes is not found.
 */
#include "tools/cli_host/message_catalog.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace host {

namespace {

std::string decodeEntities(const std::string &raw) {
    static const struct {
        const char *entity;
        char c;
    } entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    // Decoded output is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<". An unknown
    // entity is copied as it stands.
    for (size_t i = 0; i < raw.size();) {
        bool decoded = false;
        if (raw[i] == '&') {
            for (const auto &e : entities) {
                size_t n = strlen(e.entity);
                if (raw.compare(i, n, e.entity) == 0) {
                    out += e.c;
                    i += n;
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded) out += raw[i++];
    }
    return out;
}

}  // namespace

std::string messageDirectory() {
    const char *dir = getenv("CLI_HOST_MESSAGES");
    if (dir && *dir) return dir;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "messages";
    // readlink writes no terminator, so the length has to come from n.
    std::string path(exe, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/messages";
}

bool findMessageText(const std::string &content, const std::string &key, std::string *text) {
    std::string open = "<message id=\"" + key + "\">";
    size_t start = content.find(open);
    if (start == std::string::npos) return false;
    start += open.size();
    size_t end = content.find("</message>", start);
    // On either failure *text keeps its old value.
    if (end == std::string::npos) return false;
    *text = decodeEntities(content.substr(start, end - start));
    return true;
}

std::string fillParameters(const std::string &text, char **params, int count) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A parameter number is one digit: "%10" is parameter 1 followed by "0", while "%0" and
        // "%%" stay as they are. Inserted values are not scanned for further markers.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            int n = text[i + 1] - '0';
            if (params && n <= count && params[n - 1]) out += params[n - 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace host
