// Feeds arbitrary bytes to the in-place parser and checks what handlers are
// promised: at most one error per parse, nothing after it, every end event
// matching an open element, and a parser that is clean for the next text.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "util/xml_parser.h"

namespace {

class Checker : public XMLHandler {
public:
    std::vector<std::string> open;
    int errors = 0;
    bool afterError = false;

    void startElement(const char *name, const HashMap &attributes) override {
        event();
        HashMapIterator it = attributes.iterator();
        while (it.hasNext()) {
            it.next();
            if (!it.getKey() || !it.getData()) abort();
            (void)strlen(it.getKey());
            (void)strlen(static_cast<const char *>(it.getData()));
        }
        open.push_back(name);
    }
    void endElement(const char *name) override {
        event();
        if (open.empty() || open.back() != name) abort();
        open.pop_back();
    }
    void characters(const char *text) override {
        event();
        (void)strlen(text);
    }
    void fatalError(const char *message) override {
        event();
        if (!message || !*message) abort();
        ++errors;
        afterError = true;
    }

private:
    void event() {
        if (afterError) abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string copy = text;

    Checker checker;
    Parser parser(&checker);
    bool ok = parser.parse(&text[0]);
    if (ok != (checker.errors == 0)) abort();
    if (EMPTY_ATTRS.size() != 0) abort();

    // The same parser again: a leftover open element would turn this end
    // tag into a match.
    checker = Checker();
    char endTag[] = "</z>";
    if (parser.parse(endTag) || checker.errors != 1) abort();

    Parser silent(nullptr);
    silent.parse(&copy[0]);

    std::string entities(reinterpret_cast<const char *>(data), size);
    replaceEntities(nullptr, &entities[0]);
    return 0;
}
