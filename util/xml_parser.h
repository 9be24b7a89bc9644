// A small non-validating XML parser that works in place on a writable text,
// cutting it up (NULs, decoded entities) and driving an XMLHandler.
//
// No DOM, no namespaces, no character-set conversion: names, values and text
// are byte strings pointing into the parsed text.  One pass, no copying;
// memory only for an element stack deeper than 10 and attribute map entries
// past 16.
#ifndef ZUN_UTIL_XML_PARSER_H
#define ZUN_UTIL_XML_PARSER_H

#include "util/hashmap.h"
#include "util/list.h"

class XMLHandler {
public:
    virtual ~XMLHandler();
    // The map is emptied as soon as the call returns: copy what you keep.
    virtual void startElement(const char *name, const HashMap &attributes);
    virtual void endElement(const char *name);
    virtual void characters(const char *text);
    // At most once per parse; the message lives only during the call.
    virtual void fatalError(const char *message);

    // Format with "%s" values into a heap text and report it.
    void fatalError(const char *format, const char *a);
    void fatalError(const char *format, const char *a, const char *b);
};

// Stays empty: what startElement gets for a tag without attributes.
extern HashMap EMPTY_ATTRS;

class Parser {
public:
    explicit Parser(XMLHandler *handler);  // handler may be null
    ~Parser();

    // Parses and modifies text; false after the first error, which ends the
    // parse.  The element stack is empty again on every path.
    bool parse(char *text);

private:
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;
    bool parseAll(char *text);
    bool parseTag(char *&cursor, char *end);
    bool parseAttributes(char *name, char *p, char *&cursor);
    bool fail(const char *message);
    void openElement(char *name, const HashMap &attributes);
    void emptyElement(const char *name);

    XMLHandler *handler_;
    // The element stack and the attribute map live in the parser: a message
    // of a few nested tags with a few attributes each allocates nothing.
    void *elementSlots_[10];
    List elements_;
    HashMapEntry *attributeBuckets_[64];
    HashMapEntry attributePool_[16];
    HashMap attributes_;
};

// Decodes the entities of text in place; false after reporting an error to
// handler (when there is one).
bool replaceEntities(XMLHandler *handler, char *text);

#endif
