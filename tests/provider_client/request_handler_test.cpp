// Decoding of agent request messages into the handler's flags and texts.
#include "provider_client/request_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/failing_alloc.h"
#include "tests/support/trace_capture.h"
#include "util/xml_parser.h"

namespace {

// Parses one message (as the wait does, on a writable copy) into handler.
void decode(ClientRequestXMLHandler &handler, const std::string &xml) {
    std::vector<char> text(xml.begin(), xml.end());
    text.push_back('\0');
    Parser parser(&handler);
    parser.parse(text.data());
}

std::string orNull(const char *s) { return s ? s : "<null>"; }

// What one message decodes to: the set flags as letters (d data, t task,
// s started, p stopped, x shutdown, D shuttingDown), then the texts.
struct DecodeCase {
    const char *xml;
    const char *flags;
    const char *requestID;
    const char *requestStartedID;
    const char *attrGroup;
    const char *subnode;
    const char *task;
    const char *user;
};

std::string flagsOf(const ClientRequestXMLHandler &h) {
    std::string f;
    if (h.isDataRequest()) f += 'd';
    if (h.isTaskRequest()) f += 't';
    if (h.isRequestStartedRequest()) f += 's';
    if (h.isRequestStoppedRequest()) f += 'p';
    if (h.isShutdownRequest()) f += 'x';
    if (h.isShuttingDown()) f += 'D';
    return f;
}

const DecodeCase kDecodeCases[] = {
    // Each request kind.
    {"<dataRequest id=\"17\" requestStartedID=\"5\"><attrGroup name=\"Epoch\"/></dataRequest>",
     "d", "17", "5", "Epoch", "<null>", "<null>", "<null>"},
    {"<taskRequest id=\"t1\"><task command=\"run it\" user=\"bob\"/></taskRequest>", "t", "t1",
     "<null>", "<null>", "<null>", "run it", "bob"},
    {"<taskRequest id=\"t2\"><task command=\"ls\"/></taskRequest>", "t", "t2", "<null>",
     "<null>", "<null>", "ls", "<null>"},
    {"<startRequestInfo requestStartedID=\"9\" ag=\"Epoch_All\"/>", "s", "<null>", "9",
     "Epoch_All", "<null>", "<null>", "<null>"},
    {"<stopRequestInfo requestStartedID=\"9\" ag=\"Epoch\"/>", "p", "<null>", "9", "Epoch",
     "<null>", "<null>", "<null>"},
    {"<shutdown/>", "xD", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"},
    // shuttingDown in any letter case; anything else is false.
    {"<stopRequestInfo ag=\"E\" shuttingDown=\"true\"/>", "pD", "<null>", "<null>", "E",
     "<null>", "<null>", "<null>"},
    {"<stopRequestInfo ag=\"E\" shuttingDown=\"TrUe\"/>", "pD", "<null>", "<null>", "E",
     "<null>", "<null>", "<null>"},
    {"<stopRequestInfo ag=\"E\" shuttingDown=\"yes\"/>", "p", "<null>", "<null>", "E",
     "<null>", "<null>", "<null>"},
    {"<stopRequestInfo ag=\"E\" shuttingDown=\"TRUE \"/>", "p", "<null>", "<null>", "E",
     "<null>", "<null>", "<null>"},
    // The last stop or shutdown decides shuttingDown; the flags stay set.
    {"<m><shutdown/><stopRequestInfo ag=\"E\"/></m>", "px", "<null>", "<null>", "E", "<null>",
     "<null>", "<null>"},
    {"<m><stopRequestInfo ag=\"E\"/><shutdown/></m>", "pxD", "<null>", "<null>", "E",
     "<null>", "<null>", "<null>"},
    // Order and nesting do not matter; mixed kinds all set their flags.
    {"<m><attrGroup name=\"Epoch\"/><dataRequest id=\"1\"/></m>", "d", "1", "<null>", "Epoch",
     "<null>", "<null>", "<null>"},
    {"<m><dataRequest id=\"1\"/><shutdown/><taskRequest id=\"2\"/></m>", "dtxD", "2", "<null>",
     "<null>", "<null>", "<null>", "<null>"},
    // Attributes absent.
    {"<dataRequest><attrGroup/></dataRequest>", "d", "<null>", "<null>", "<null>", "<null>",
     "<null>", "<null>"},
    {"<startRequestInfo/>", "s", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"},
    // An absent attribute on a later element: absent-as-null fields are
    // cleared, ids keep the earlier value.
    {"<m><attrGroup name=\"A\"/><attrGroup/><dataRequest id=\"1\"/><dataRequest/></m>", "d",
     "1", "<null>", "<null>", "<null>", "<null>", "<null>"},
    // Later values replace earlier ones.
    {"<m><attrGroup name=\"A\"/><attrGroup name=\"B\"/><task command=\"c1\" user=\"u1\"/>"
     "<task command=\"c2\" user=\"u2\"/></m>",
     "", "<null>", "<null>", "B", "<null>", "c2", "u2"},
    // subnode on any element, the last one wins.
    {"<dataRequest id=\"1\" subnode=\"a\"><attrGroup name=\"G\" subnode=\"b\"/><x/></dataRequest>",
     "d", "1", "<null>", "G", "b", "<null>", "<null>"},
    // Entities are decoded by the parser before we copy.
    {"<dataRequest id=\"a&amp;b&#65;\"><attrGroup name=\"&lt;g&gt;\"/></dataRequest>", "d",
     "a&bA", "<null>", "<g>", "<null>", "<null>", "<null>"},
    // Element names are case-sensitive; unknown ones are ignored.
    {"<DataRequest id=\"1\"><foo/></DataRequest>", "", "<null>", "<null>", "<null>", "<null>",
     "<null>", "<null>"},
    // Cut off mid-way: the start tags before the error count.
    {"<dataRequest id=\"3\"><attrGroup name=\"E\"/><shutdown", "d", "3", "<null>", "E",
     "<null>", "<null>", "<null>"},
    {"<taskRequest id=\"4\"><task command=\"x", "t", "4", "<null>", "<null>", "<null>",
     "<null>", "<null>"},
};

TEST(RequestHandler, DecodesFlagsAndTexts) {
    for (const DecodeCase &c : kDecodeCases) {
        SCOPED_TRACE(c.xml);
        ClientRequestXMLHandler h;
        decode(h, c.xml);
        EXPECT_EQ(c.flags, flagsOf(h));
        EXPECT_EQ(c.requestID, orNull(h.getRequestID()));
        EXPECT_EQ(c.requestStartedID, orNull(h.getRequestStartedID()));
        EXPECT_EQ(c.attrGroup, orNull(h.getAttrGroup()));
        EXPECT_EQ(c.subnode, orNull(h.getSubnode()));
        EXPECT_EQ(c.task, orNull(h.getTaskRequest()));
        EXPECT_EQ(c.user, orNull(h.getTaskRequestUser()));
    }
}

TEST(RequestHandler, CollectsFilterConditionsInDocumentOrder) {
    ClientRequestXMLHandler h;
    decode(h,
           "<dataRequest id=\"1\"><requestInfo name=\"FAMUUID\" value=\"f1\" op=\"eq\"/>"
           "<requestInfo name=\"REPUUID\" value=\"r&quot;1\" op=\"ne\" logOp=\"and\"/>"
           "<requestInfo name=\"CONCAT\"/><requestInfo value=\"v\"/></dataRequest>");
    std::vector<std::string> got;
    for (const cp_RequestInfo *n = h.getRequestInfoHead(); n; n = n->next)
        got.push_back(orNull(n->name) + "|" + orNull(n->value) + "|" + orNull(n->op) + "|" +
                      orNull(n->logOp));
    // Nodes without value or name are kept here; the wait drops them.
    EXPECT_EQ((std::vector<std::string>{"FAMUUID|f1|eq|<null>", "REPUUID|r\"1|ne|and",
                                        "CONCAT|<null>|<null>|<null>",
                                        "<null>|v|<null>|<null>"}),
              got);
}

TEST(RequestHandler, TracesWhatItMeetsWithoutNullTexts) {
    std::vector<std::string> want = {
        "unknown element:<m>",
        "id is null",
        "requestStartedID is null",
        "received task request",
        "id is null",
        "request started",
        "request started - requestStartedID is null",
        "request stopped",
        "request filter info",
        "request filter info - name is null",
        "request filter info - value is null",
        "received requestInfo <null>, val <null>",
        "unknown element:<foo>",
    };
    // All of them are detail lines: none is left when only errors are traced.
    for (const char *levels : {"detail", "error"}) {
        SCOPED_TRACE(levels);
        testsupport::TraceCapture trace(levels);
        ClientRequestXMLHandler h;
        decode(h,
               "<m><dataRequest/><taskRequest/><startRequestInfo/><stopRequestInfo/>"
               "<requestInfo/><foo/></m>");
        EXPECT_EQ(levels[0] == 'd' ? want : std::vector<std::string>(),
                  trace.messages("ClientRequestXMLHandler::startElement"));
    }
}

TEST(RequestHandler, TracesTheParseErrorUnconditionally) {
    // Even with detail and error tracing off.  (The framework drops the
    // record's final line feed.)
    testsupport::TraceCapture trace("none");
    ClientRequestXMLHandler h;
    decode(h, "<dataRequest id=\"1\"></attrGroup>");
    EXPECT_TRUE(h.isDataRequest());
    EXPECT_EQ((std::vector<std::string>{
                  "Client request parse error found: Mismatched end tag found: attrGroup != "
                  "dataRequest"}),
              trace.messages("ClientRequestXMLHandler::fatalError"));
}

// Every field set twice and every node, under each allocation failing in
// turn: nothing leaks (the sanitizer build checks) and what was kept is whole.
TEST(RequestHandler, SurvivesEachAllocationFailing) {
    const std::string xml =
        "<m subnode=\"s1\"><dataRequest id=\"1\" requestStartedID=\"2\" subnode=\"s2\"/>"
        "<dataRequest id=\"3\" requestStartedID=\"4\"/><attrGroup name=\"A\"/>"
        "<attrGroup name=\"B\"/><task command=\"c\" user=\"u\"/><task command=\"d\" user=\"v\"/>"
        "<requestInfo name=\"n\" value=\"v\" op=\"o\" logOp=\"l\"/>"
        "<stopRequestInfo requestStartedID=\"5\" ag=\"C\"/></m>";
    testsupport::TraceCapture trace;  // the parse errors of lost stack slots
    int runs = 0;
    testsupport::failEachAllocation([&](int) {
        ++runs;
        ClientRequestXMLHandler h;
        decode(h, xml);
        EXPECT_TRUE(h.isDataRequest());
        EXPECT_TRUE(h.isRequestStoppedRequest());
        if (h.getAttrGroup()) {
            EXPECT_STREQ("C", h.getAttrGroup());
        }
    });
    EXPECT_GT(runs, 10);
    ClientRequestXMLHandler h;
    decode(h, xml);
    EXPECT_STREQ("3", h.getRequestID());
    EXPECT_STREQ("5", h.getRequestStartedID());
    EXPECT_STREQ("s2", h.getSubnode());
    EXPECT_STREQ("d", h.getTaskRequest());
    EXPECT_STREQ("v", h.getTaskRequestUser());
}

}  // namespace
