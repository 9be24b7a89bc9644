/*
 * Prints what the provider sent and how the session went, one line at a time, to a single stream.
 * message chooses the layout by output mode and message kind; the free helpers build the pieces,
 * with jsonString used for JSON text and visible for human text. Output is written through line,
 * which flushes, so a reader on a pipe sees each line when it is produced. Raw mode passes a
 * message's text on before any of this formatting.
 */
#include "platform/agent/report.h"

#include <algorithm>

#include "platform/agent/text_codec.h"

namespace agentsim {

namespace {

// A decimal integer as a JSON number; anything else (leading zeros, a plus
// sign, blanks, too many digits) stays a string.
std::string jsonNumberOrString(const std::string &text) {
    // Index of the first digit: 1 after a minus sign, else 0. A lone "-" fails the size test
    // below, which also has to come first because it guards text[digits].
    size_t digits = text.compare(0, 1, "-") == 0 ? 1 : 0;
    // At most 18 digits count as a number, so the value always fits a signed 64-bit integer. "0"
    // and "-0" stay numbers, while "007" becomes a string because JSON allows no leading zeros.
    bool plain = text.size() > digits && text.size() - digits < 19 &&
                 (text[digits] != '0' || text.size() == digits + 1);
    for (size_t i = digits; plain && i < text.size(); ++i) plain = text[i] >= '0' && text[i] <= '9';
    return plain ? text : jsonString(text);
}

std::string jsonRows(const std::vector<Row> &rows) {
    std::string s = "[";
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r) s += ",";
        s += "[";
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (c) s += ",";
            s += jsonString(rows[r][c]);
        }
        s += "]";
    }
    return s + "]";
}

// Only appends an "s", so word must form its plural that way: "0 rows", "1 row", "2 rows".
std::string plural(size_t n, const char *word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

// Escapes control characters so that a value cannot break its output line or upset a terminal. A
// backslash is not doubled, so the result is for reading and cannot be turned back reliably. Bytes
// from 0x80 up pass unchanged, which keeps UTF-8 text intact.
std::string visible(const std::string &text) {
    std::string out;
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the < 0x20 test;
        // the cast prevents that.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

// Writes by length, so a null byte inside text does not cut the line short.
void Reporter::line(const std::string &text) {
    fwrite(text.data(), 1, text.size(), out_);
    fputc('\n', out_);
    fflush(out_);
}

// body holds the object's members without the braces. The raw member comes last, and only in
// JsonRaw mode when the caller gave the text.
void Reporter::jsonLine(const std::string &body, const std::string *raw) {
    std::string s = "{" + body;
    if (raw != nullptr && mode_ == OutputMode::JsonRaw) s += ",\"raw\":" + jsonString(*raw);
    line(s + "}");
}

// Works in two passes, since a column's width is known only after every row was seen. Rows may
// differ in length. For the rows (a, bbb) and (cccc, d) the first column is 4 wide, giving "  a
// | bbb" and "  cccc | d".
void Reporter::table(const std::vector<Row> &rows) {
    std::vector<size_t> width;
    for (const Row &r : rows)
        for (size_t c = 0; c < r.size(); ++c) {
            if (width.size() <= c) width.push_back(0);
            // Measures the escaped form, because that is what gets printed; a newline counts as 2.
            width[c] = std::max(width[c], visible(r[c]).size());
        }
    for (const Row &r : rows) {
        if (r.empty()) {
            line("  (no values)");
            continue;
        }
        std::string s = " ";
        for (size_t c = 0; c < r.size(); ++c) {
            std::string v = visible(r[c]);
            s += (c ? " | " : " ") + v;
            // The last value of a row gets no padding. The subtraction cannot wrap, as width[c] is
            // the maximum over these same escaped values.
            if (c + 1 < r.size()) s.append(width[c] - v.size(), ' ');
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        line(s);
    }
}

void Reporter::message(const ProviderMessage &m, const std::string &text) {
    if (mode_ == OutputMode::Raw) {
        line(text);
        return;
    }
    // Built once for both event kinds. They depend on hasSubnode and not on the text, so a subnode
    // that is present but empty still shows.
    std::string subnodeJson = m.hasSubnode ? ",\"subnode\":" + jsonString(m.subnode) : "";
    std::string subnodeText = m.hasSubnode ? " (subnode " + visible(m.subnode) + ")" : "";
    switch (m.kind) {
    case MessageKind::Registration:
        if (json()) {
            std::string g = "[";
            for (size_t i = 0; i < m.groups.size(); ++i)
                g += std::string(i ? "," : "") + "{\"name\":" + jsonString(m.groups[i].name) +
                     ",\"ver\":" + jsonNumberOrString(m.groups[i].ver) + "}";
            jsonLine("\"event\":\"registered\",\"groups\":" + g + "]" + (m.threaded ? ",\"threaded\":true" : ""),
                     &text);
        } else {
            line("registered " + plural(m.groups.size(), "group") + (m.threaded ? " (threaded)" : ""));
            for (const RegisteredGroup &g : m.groups) line("  " + visible(g.name) + " ver " + visible(g.ver));
        }
        break;
    case MessageKind::Data:
        if (json()) {
            jsonLine("\"event\":\"data\",\"id\":" + jsonString(m.id) + ",\"group\":" + jsonString(m.group) +
                         ",\"rows\":" + jsonRows(m.rows),
                     &text);
        } else {
            line("data " + visible(m.id) + " " + visible(m.group) + ": " + plural(m.rows.size(), "row"));
            table(m.rows);
        }
        break;
    case MessageKind::DataError:
        if (json())
            jsonLine("\"event\":\"error\",\"id\":" + jsonString(m.id) + ",\"group\":" + jsonString(m.group) +
                         ",\"rc\":" + jsonNumberOrString(m.rc),
                     &text);
        else
            line("error " + visible(m.id) + " " + visible(m.group) + ": rc " + visible(m.rc));
        break;
    case MessageKind::Event:
        if (json()) {
            jsonLine("\"event\":\"event\",\"group\":" + jsonString(m.group) + subnodeJson +
                         ",\"rows\":" + jsonRows(m.rows),
                     &text);
        } else {
            line("event " + visible(m.group) + subnodeText + ": " + plural(m.rows.size(), "row"));
            table(m.rows);
        }
        break;
    case MessageKind::EventError:
        if (json())
            jsonLine("\"event\":\"event_error\",\"group\":" + jsonString(m.group) + subnodeJson +
                         ",\"rc\":" + jsonNumberOrString(m.rc),
                     &text);
        else
            line("event error " + visible(m.group) + subnodeText + ": rc " + visible(m.rc));
        break;
    case MessageKind::Task:
        if (json()) {
            std::string o = "[";
            for (size_t i = 0; i < m.outputs.size(); ++i) {
                o += std::string(i ? "," : "") + "{\"value\":" + jsonString(m.outputs[i].value);
                // The member is left out when the output line has no instance, which keeps that
                // case distinct from an empty instance name.
                if (m.outputs[i].hasInst) o += ",\"inst\":" + jsonString(m.outputs[i].inst);
                o += "}";
            }
            jsonLine("\"event\":\"task\",\"id\":" + jsonString(m.id) + ",\"rc\":" + jsonNumberOrString(m.rc) +
                         ",\"outputs\":" + o + "]",
                     &text);
        } else {
            line("task " + visible(m.id) + ": rc " + visible(m.rc) + ", " +
                 plural(m.outputs.size(), "output line"));
            for (const TaskOutput &o : m.outputs)
                line("  " + visible(o.value) + (o.hasInst ? "  [inst " + visible(o.inst) + "]" : ""));
        }
        break;
    case MessageKind::Unknown:
        // Prints the text in Raw mode only; even JsonRaw gives no line here.
        unreadable(text);
        break;
    }
}

void Reporter::unreadable(const std::string &text) {
    // The violation that follows says what is wrong; raw mode still shows it.
    if (mode_ == OutputMode::Raw) line(text);
}

// The line is built directly and not through jsonLine, so it has no raw member in any mode.
void Reporter::violation(const std::string &text) {
    if (json())
        line("{\"event\":\"violation\",\"text\":" + jsonString(text) + "}");
    else
        line("violation: " + visible(text));
}

void Reporter::timeout(const std::string &text) {
    if (json())
        line("{\"event\":\"timeout\",\"text\":" + jsonString(text) + "}");
    else
        line("timeout: " + visible(text));
}

void Reporter::exitStatus(int status) {
    if (json())
        line("{\"event\":\"exit\",\"status\":" + std::to_string(status) + "}");
    else
        line("provider exited with status " + std::to_string(status));
}

// Prints nothing for JSON, where a reader has to count the violation and timeout lines itself.
// Otherwise one violation alone gives "result: 1 violation, 0 time-outs". The counts must not be
// negative, as the casts would turn them into huge numbers.
void Reporter::summary(int violations, int timeouts) {
    if (json()) return;
    if (violations == 0 && timeouts == 0)
        line("result: ok");
    else
        line("result: " + plural(static_cast<size_t>(violations), "violation") + ", " +
             plural(static_cast<size_t>(timeouts), "time-out"));
}

}  // namespace agentsim
