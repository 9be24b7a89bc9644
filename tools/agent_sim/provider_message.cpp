#include "tools/agent_sim/provider_message.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

#include "tools/agent_sim/message_shape.h"
#include "tools/agent_sim/text_codec.h"

namespace agentsim {

namespace {

const size_t kExcerpt = 120;
// Bytes handed to the parser at once.  A token longer than that (a long
// value) is parsed again from its start on each call, so a call that moved
// nothing forward doubles the next one: the work stays linear.
const size_t kBatch = 16384;
const size_t kLargestBatch = size_t(1) << 30;
// The parser holds a tag or value whole until its end: one longer than this
// ends the reading of its message, so that a value without end costs no
// more than a few times this.
const uint64_t kLongestToken = uint64_t(1) << 26;
// Texts kept for showing as received stop being kept past this (the
// excerpt is shown then).
const size_t kLongestKeptText = size_t(1) << 28;
const size_t kPiece = size_t(1) << 20;
const char kByteEncoding[] = "x-agent-sim-bytes";
const unsigned char kByteOrderMark[] = {0xef, 0xbb, 0xbf};

bool isForbiddenControl(unsigned u) { return u < 0x20 && u != '\t' && u != '\n' && u != '\r'; }

// The encoding the parser reads every message in: each byte is a character
// of its own, ASCII as itself, and control bytes XML forbids and bytes above
// 127 as the private-use character U+E000 + byte.  Positions are bytes, and
// character references are the parser's alone: &#xE9; is always U+00E9.
int XMLCALL byteEncoding(void *, const XML_Char *name, XML_Encoding *info) {
    if (strcmp(name, kByteEncoding) != 0) return XML_STATUS_ERROR;
    for (unsigned b = 0; b < 256; ++b) info->map[b] = b < 0x80 && !isForbiddenControl(b) ? int(b) : int(0xe000 + b);
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// The bytes behind the parser's text (UTF-8, with U+E000 + byte for a
// byte).  A reference to one of those 256 private-use characters reads as
// its byte: the one case two spellings meet.
std::string asBytes(const char *text) {
    std::string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p) {
        if (p[0] == 0xee && p[1] >= 0x80 && p[1] <= 0x83 && p[2] >= 0x80 && p[2] < 0xc0) {
            out += static_cast<char>(((p[1] & 0x03) << 6) | (p[2] & 0x3f));
            p += 2;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

// Whether a byte stream is UTF-8 of characters XML allows (no surrogates,
// overlong forms, U+FFFE or U+FFFF), one byte at a time.
class Utf8Check {
public:
    void add(unsigned char u) {
        if (need_ > 0) {
            if (u >= lo_ && u <= hi_) {
                cp_ = (cp_ << 6) | (u & 0x3f);
                lo_ = 0x80;
                hi_ = 0xbf;
                if (--need_ == 0 && (cp_ == 0xfffe || cp_ == 0xffff)) bad_ = true;
                return;
            }
            bad_ = true;
            need_ = 0;
        }
        if (u < 0x80) return;
        if (utf8Lead(u, need_, lo_, hi_))
            cp_ = u & (0x3f >> need_);
        else
            bad_ = true;
    }
    bool valid() const { return !bad_ && need_ == 0; }

private:
    int need_ = 0;
    unsigned cp_ = 0;
    unsigned char lo_ = 0x80, hi_ = 0xbf;
    bool bad_ = false;
};

}  // namespace

struct MessageParser::State {
    XML_Parser parser = nullptr;
    ProviderMessage msg;
    MessageShape shape{msg};
    bool keepText = false;
    std::string text;
    std::string excerpt;
    uint64_t size = 0;
    std::string batch;
    size_t batchLimit = kBatch;
    unsigned long progress = 0;  // parser events in the last call
    uint64_t stuck = 0;          // bytes given since the last event
    bool failed = false;
    bool tooDeep = false;
    bool givenUp = false;
    std::string reason;
    size_t markMatched = 0;  // leading bytes held while they may be a byte-order mark
    bool startDecided = false;
    bool byteOrderMark = false;
    bool leadingBlank = false;
    bool sawFirst = false;
    // What the bytes hold.
    bool lineFeed = false;
    bool controls = false;
    Utf8Check utf8;
    bool inTag = false;
    char quote = 0;
    bool singleQuoted = false;

    uint64_t skipped() const { return byteOrderMark ? sizeof kByteOrderMark : 0; }
    void scan(const char *data, size_t n);
    void toParser(const char *data, size_t n);
    void parse(bool final);
    void stop();
};

namespace {

MessageParser::State *stateOf(void *data) { return static_cast<MessageParser::State *>(data); }

// Handlers of the parser's events.
struct Events {
    static void XMLCALL start(void *data, const XML_Char *name, const XML_Char **atts) {
        MessageParser::State *s = stateOf(data);
        if (s->tooDeep) return;
        ++s->progress;
        if (s->shape.depth() >= kMaxNesting) {
            s->tooDeep = true;
            s->reason = "elements nested deeper than " + std::to_string(kMaxNesting) + " levels at byte " +
                        std::to_string(static_cast<long long>(XML_GetCurrentByteIndex(s->parser)) + s->skipped());
            XML_StopParser(s->parser, XML_FALSE);
            return;
        }
        Attributes attrs;
        for (int i = 0; atts[i] != nullptr; i += 2) attrs.emplace_back(asBytes(atts[i]), asBytes(atts[i + 1]));
        s->shape.start(asBytes(name), attrs);
    }
    static void XMLCALL end(void *data, const XML_Char *) {
        MessageParser::State *s = stateOf(data);
        if (s->tooDeep) return;
        ++s->progress;
        s->shape.end();
    }
    static void XMLCALL text(void *data, const XML_Char *t, int len) {
        MessageParser::State *s = stateOf(data);
        ++s->progress;
        if (!s->tooDeep) s->shape.text(t, static_cast<size_t>(len));
    }
    static void XMLCALL other(void *data, const XML_Char *, int) { ++stateOf(data)->progress; }
    static void form(void *data, const char *what) {
        MessageParser::State *s = stateOf(data);
        ++s->progress;
        s->shape.form(what);
    }
    static void XMLCALL decl(void *data, const XML_Char *, const XML_Char *, int) { form(data, "XML declaration"); }
    static void XMLCALL comment(void *data, const XML_Char *) { form(data, "comment"); }
    static void XMLCALL pi(void *data, const XML_Char *, const XML_Char *) { form(data, "processing instruction"); }
    static void XMLCALL doctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
        form(data, "document type declaration");
    }
};

}  // namespace

void MessageParser::State::scan(const char *data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char c = data[i];
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') lineFeed = true;
        if (isForbiddenControl(u)) controls = true;
        utf8.add(u);
        // An attribute value in single quotes: a quote that opens inside a tag.
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (inTag && (c == '"' || c == '\'')) {
            if (c == '\'') singleQuoted = true;
            quote = c;
        } else if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        }
    }
}

void MessageParser::State::parse(bool final) {
    if (failed || givenUp) return;
    progress = 0;
    if (XML_Parse(parser, batch.data(), static_cast<int>(batch.size()), final ? XML_TRUE : XML_FALSE) !=
        XML_STATUS_OK) {
        failed = true;
        if (!tooDeep)
            reason = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at byte " +
                     std::to_string(static_cast<long long>(XML_GetCurrentByteIndex(parser)) + skipped());
    }
    stuck = progress == 0 ? stuck + batch.size() : 0;
    batch.clear();
    if (stuck > kLongestToken && !final) {
        reason = "holds one tag or value longer than " + std::to_string(kLongestToken) + " bytes";
        stop();
        return;
    }
    if (progress == 0 && !final) {
        batchLimit = std::min(batchLimit * 2, kLargestBatch);
    } else if (batchLimit > kBatch) {
        batchLimit = kBatch;
        std::string().swap(batch);
    }
}

void MessageParser::State::toParser(const char *data, size_t n) {
    if (failed || givenUp) return;
    // Held back until they are known to be, or not to be, a byte-order mark.
    while (!startDecided && n > 0) {
        if (static_cast<unsigned char>(*data) != kByteOrderMark[markMatched]) {
            batch.append(reinterpret_cast<const char *>(kByteOrderMark), markMatched);
            startDecided = true;
            break;
        }
        ++data;
        --n;
        if (++markMatched == sizeof kByteOrderMark) byteOrderMark = startDecided = true;
    }
    if (n > 0 && !sawFirst) {
        sawFirst = true;
        leadingBlank = *data == ' ' || *data == '\t' || *data == '\r' || *data == '\n';
    }
    batch.append(data, n);
    if (batch.size() >= batchLimit || (stuck > 0 && stuck + batch.size() > kLongestToken)) parse(false);
}

void MessageParser::State::stop() {
    givenUp = true;
    if (parser != nullptr) XML_ParserFree(parser);
    parser = nullptr;
    std::string().swap(batch);
    std::string().swap(text);
}

MessageParser::MessageParser(bool keepText) : s_(new State) {
    s_->keepText = keepText;
    s_->parser = XML_ParserCreate(kByteEncoding);
    if (s_->parser == nullptr) {
        s_->failed = true;
        s_->reason = "out of memory for the XML parser";
        return;
    }
    XML_SetUnknownEncodingHandler(s_->parser, byteEncoding, nullptr);
    XML_SetUserData(s_->parser, s_.get());
    XML_SetElementHandler(s_->parser, Events::start, Events::end);
    XML_SetCharacterDataHandler(s_->parser, Events::text);
    XML_SetDefaultHandlerExpand(s_->parser, Events::other);
    XML_SetXmlDeclHandler(s_->parser, Events::decl);
    XML_SetCommentHandler(s_->parser, Events::comment);
    XML_SetProcessingInstructionHandler(s_->parser, Events::pi);
    XML_SetStartDoctypeDeclHandler(s_->parser, Events::doctype);
}

MessageParser::~MessageParser() {
    if (s_->parser != nullptr) XML_ParserFree(s_->parser);
}

void MessageParser::feed(const char *data, size_t n) {
    State &s = *s_;
    if (s.excerpt.size() < kExcerpt) s.excerpt.append(data, std::min(n, kExcerpt - s.excerpt.size()));
    s.size += n;
    s.scan(data, n);
    if (s.givenUp) return;
    if (s.keepText && s.text.size() + n > kLongestKeptText) {
        s.keepText = false;
        std::string().swap(s.text);
    }
    if (s.keepText) s.text.append(data, n);
    for (size_t at = 0; at < n; at += kPiece) s.toParser(data + at, std::min(kPiece, n - at));
}

uint64_t MessageParser::size() const { return s_->size; }

void MessageParser::giveUp() { s_->stop(); }

ReceivedMessage MessageParser::finish() {
    State &s = *s_;
    if (!s.startDecided && !s.givenUp && !s.failed)
        s.batch.append(reinterpret_cast<const char *>(kByteOrderMark), s.markMatched);
    s.parse(true);
    ReceivedMessage r;
    r.size = s.size;
    r.excerpt = s.size > kExcerpt ? s.excerpt + "..." : s.excerpt;
    r.lineFeedInside = s.lineFeed;
    r.textKept = s.keepText && !s.givenUp;
    r.text = std::move(s.text);
    if (s.givenUp) {
        r.outcome = ReceivedMessage::Outcome::TooLarge;
        r.reason = s.reason;
    } else if (s.tooDeep || s.failed) {
        r.outcome = s.tooDeep ? ReceivedMessage::Outcome::TooDeep : ReceivedMessage::Outcome::Malformed;
        r.reason = s.reason;
    } else {
        if (s.singleQuoted) s.shape.form("attribute value in single quotes");
        s.shape.finish();
        s.msg.beyondXml = s.controls || !s.utf8.valid();
        r.msg = std::move(s.msg);
        r.leadingBlank = s.leadingBlank;
        r.byteOrderMark = s.byteOrderMark;
    }
    return r;
}

bool parseProviderMessage(const std::string &text, ProviderMessage &msg, std::string &xmlError) {
    MessageParser parser;
    parser.feed(text.data(), text.size());
    ReceivedMessage r = parser.finish();
    msg = std::move(r.msg);
    xmlError = r.reason;
    return r.outcome == ReceivedMessage::Outcome::Read;
}

}  // namespace agentsim
