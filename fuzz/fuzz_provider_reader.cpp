// What a provider sends, as arbitrary bytes cut into arbitrary reads,
// through the simulator's reading and checking of provider messages: the
// messages read must be the same whatever the cuts, each must read the same
// as a whole text, their sizes must account for every byte of the stream,
// and the checker and both reporters must take each of them.  Nesting, size
// and memory stay bounded whatever the bytes (the sanitizers and libFuzzer's
// own limits catch a crash, a hang or a runaway allocation).
//
// Input: byte 0 = the seed of the read sizes (1 to 64 bytes each, from a
// small generator), byte 1 = the size limit (0xFF: the default, else 64 << (value % 16)),
// then the stream.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/agent_sim/checker.h"
#include "tools/agent_sim/message_reader.h"
#include "tools/agent_sim/report.h"

using namespace agentsim;

namespace {

[[noreturn]] void fail() { __builtin_trap(); }

void require(bool ok) {
    if (!ok) fail();
}

bool same(const ProviderMessage &a, const ProviderMessage &b) {
    if (a.groups.size() != b.groups.size() || a.outputs.size() != b.outputs.size()) return false;
    for (size_t i = 0; i < a.groups.size(); ++i)
        if (a.groups[i].name != b.groups[i].name || a.groups[i].ver != b.groups[i].ver) return false;
    for (size_t i = 0; i < a.outputs.size(); ++i)
        if (a.outputs[i].value != b.outputs[i].value || a.outputs[i].hasInst != b.outputs[i].hasInst ||
            a.outputs[i].inst != b.outputs[i].inst)
            return false;
    return a.kind == b.kind && a.root == b.root && a.hasId == b.hasId && a.id == b.id && a.group == b.group &&
           a.hasSubnode == b.hasSubnode && a.subnode == b.subnode && a.rc == b.rc && a.rows == b.rows &&
           a.ver == b.ver && a.threaded == b.threaded && a.problems == b.problems && a.beyondXml == b.beyondXml;
}

bool same(const ReceivedMessage &a, const ReceivedMessage &b) {
    return a.outcome == b.outcome && a.reason == b.reason && a.size == b.size && a.excerpt == b.excerpt &&
           a.lineFeedInside == b.lineFeedInside && a.leadingBlank == b.leadingBlank &&
           a.byteOrderMark == b.byteOrderMark && same(a.msg, b.msg);
}

// The messages of stream read in pieces of the generator's sizes (seed 0:
// in one piece), the unfinished one last.
std::vector<ReceivedMessage> readAll(const uint8_t *stream, size_t size, uint64_t limit, bool keepText,
                                     unsigned seed, bool &cut) {
    MessageReader reader(limit, keepText);
    std::vector<ReceivedMessage> done;
    unsigned state = seed;
    for (size_t at = 0; at < size;) {
        state = state * 1103515245u + 12345u;
        size_t n = seed == 0 ? size - at : 1 + (state >> 16) % 64;
        if (n > size - at) n = size - at;
        reader.feed(reinterpret_cast<const char *>(stream) + at, n, done);
        at += n;
    }
    ReceivedMessage rest;
    cut = reader.end(rest);
    if (cut) done.push_back(rest);
    return done;
}

FILE *sink() {
    static FILE *f = fopen("/dev/null", "w");
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    unsigned seed = data[0];
    uint64_t limit = data[1] == 0xff ? kDefaultMessageLimit : uint64_t(64) << (data[1] % 16);
    const uint8_t *stream = data + 2;
    size_t length = size - 2;

    bool cutWhole = false, cutPieces = false;
    std::vector<ReceivedMessage> whole = readAll(stream, length, limit, true, 0, cutWhole);
    std::vector<ReceivedMessage> pieces = readAll(stream, length, limit, false, seed | 1, cutPieces);
    require(whole.size() == pieces.size() && cutWhole == cutPieces);

    uint64_t accounted = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        const ReceivedMessage &w = whole[i];
        require(same(w, pieces[i]));
        bool last = cutWhole && i + 1 == whole.size();
        accounted += w.size + (last ? 0 : 1);
        require(last || w.size > 0);
        require(w.textKept == (w.outcome != ReceivedMessage::Outcome::TooLarge));
        require((w.outcome == ReceivedMessage::Outcome::TooLarge) == (w.size > limit));
        if (w.textKept) {
            require(w.text.size() == w.size);
            require(last || w.text.back() == '>');
            // The same bytes as one text read the same.
            ProviderMessage msg;
            std::string error;
            bool read = parseProviderMessage(w.text, msg, error);
            require(read == (w.outcome == ReceivedMessage::Outcome::Read));
            require(read ? same(msg, w.msg) : error == w.reason);
        }
    }
    require(accounted == length);

    // Both reporters, with an answer owed for each kind.
    for (bool json : {false, true}) {
        TableStyle style;
        style.width = 40;
        std::unique_ptr<Reporter> reporter = makeReporter(json, json, sink(), style);
        Checker checker(*reporter);
        checker.askedData("1", "G");
        checker.askedTask("2");
        for (size_t i = 0; i < whole.size(); ++i) {
            if (cutWhole && i + 1 == whole.size())
                checker.unfinished(whole[i], false);
            else
                checker.received(whole[i]);
        }
        require(checker.violations() >= 0);
    }
    return 0;
}
