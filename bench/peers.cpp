/*
 * Adapts pugixml and libxml2, each compiled in only under its macro, to the function pointers of
 * Peer. The parse side walks the whole document and duplicates the values of the attributes that
 * keptAttribute accepts; the row side writes an attrGroup element holding the requested rows and
 * returns its size. available gathers the adapters that were compiled in, so callers need not test
 * the macros.
 */
#include "bench/peers.h"

#include <stdlib.h>
#include <string.h>

#ifdef BENCH_PUGIXML
#include <pugixml.hpp>
#endif
#ifdef BENCH_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>
#endif

namespace peers {

bool keptAttribute(const char *name) {
    static const char *const kept[] = {"id",    "requestStartedID", "name",  "command",
                                       "user",  "ag",               "value", "op",
                                       "logOp", "shuttingDown",     "subnode"};
    for (const char *k : kept)
        if (strcmp(name, k) == 0) return true;
    return false;
}

namespace {

// Copies are released at once: the decoder's copies are part of its cost,
// keeping them is not.
[[maybe_unused]] int keep(const char *value) {
    free(strdup(value));
    return 1;
}

#ifdef BENCH_PUGIXML
int keptOf(const pugi::xml_node &node) {
    int kept = 0;
    for (pugi::xml_attribute a : node.attributes())
        if (keptAttribute(a.name())) kept += keep(a.value());
    for (pugi::xml_node child : node.children()) kept += keptOf(child);
    return kept;
}

// The minimal parse: it does not even resolve entities, which ours does.
int pugiParse(char *text, size_t size) {
    pugi::xml_document doc;
    // Parses inside text itself: the tree's strings point into that buffer, so text must outlive
    // doc.
    doc.load_buffer_inplace(text, size, pugi::parse_minimal);
    return keptOf(doc);
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    // print may deliver one document in several pieces, so each is appended.
    void write(const void *data, size_t size) override {
        out.append(static_cast<const char *>(data), size);
    }
};

size_t pugiRows(const std::vector<const char *> &values, int rows) {
    pugi::xml_document doc;
    pugi::xml_node group = doc.append_child("attrGroup");
    for (int r = 0; r < rows; ++r) {
        pugi::xml_node al = group.append_child("in").append_child("al");
        // A null value becomes an empty attribute, as it does in floor_rows::write, so both
        // produce the same row.
        for (const char *v : values) al.append_child("a").append_attribute("v") = v ? v : "";
    }
    StringWriter w;
    w.out.reserve(static_cast<size_t>(rows) * 320);
    group.print(w, "", pugi::format_raw);
    return w.out.size();
}
#endif

#ifdef BENCH_LIBXML2
int keptOf(xmlNode *node) {
    int kept = 0;
    // Siblings are walked by the loop and children by recursion; a null node, such as an empty
    // element's children, counts 0.
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        for (xmlAttr *a = node->properties; a; a = a->next) {
            if (!keptAttribute(reinterpret_cast<const char *>(a->name))) continue;
            // The content comes back as a new string with entities resolved, which has to be
            // released with xmlFree.
            xmlChar *v = xmlNodeGetContent(reinterpret_cast<xmlNode *>(a));
            kept += keep(reinterpret_cast<const char *>(v));
            xmlFree(v);
        }
        kept += keptOf(node->children);
    }
    return kept;
}

int libxml2Parse(char *text, size_t size) {
    // The result is null when the text is not well formed; kept is then 0, and xmlFreeDoc accepts
    // the null.
    xmlDoc *doc = xmlReadMemory(text, static_cast<int>(size), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    int kept = doc ? keptOf(xmlDocGetRootElement(doc)) : 0;
    xmlFreeDoc(doc);
    return kept;
}

// Streams the markup straight into the buffer, whereas pugiRows builds the whole tree first and
// then prints it.
size_t libxml2Rows(const std::vector<const char *> &values, int rows) {
    xmlBuffer *buffer = xmlBufferCreateSize(static_cast<size_t>(rows) * 320);
    xmlTextWriter *w = xmlNewTextWriterMemory(buffer, 0);
    xmlTextWriterStartElement(w, BAD_CAST "attrGroup");
    for (int r = 0; r < rows; ++r) {
        xmlTextWriterStartElement(w, BAD_CAST "in");
        xmlTextWriterStartElement(w, BAD_CAST "al");
        for (const char *v : values) {
            xmlTextWriterStartElement(w, BAD_CAST "a");
            xmlTextWriterWriteAttribute(w, BAD_CAST "v", BAD_CAST(v ? v : ""));
            xmlTextWriterEndElement(w);
        }
        xmlTextWriterEndElement(w);
        xmlTextWriterEndElement(w);
    }
    xmlTextWriterEndElement(w);
    // Freeing the writer flushes its pending output into buffer, so this must come before the
    // length is read. The writer does not own buffer, which is freed separately.
    xmlFreeTextWriter(w);
    size_t n = static_cast<size_t>(xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return n;
}
#endif

}  // namespace

std::vector<Peer> available() {
    std::vector<Peer> list;
#ifdef BENCH_PUGIXML
    list.push_back({"pugixml", pugiParse, pugiRows});
#endif
#ifdef BENCH_LIBXML2
    list.push_back({"libxml2", libxml2Parse, libxml2Rows});
#endif
    return list;
}

}  // namespace peers
