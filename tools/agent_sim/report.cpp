#include "tools/agent_sim/report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/agent_sim/script.h"
#include "tools/agent_sim/text_codec.h"

namespace agentsim {

namespace {

// A decimal integer as a JSON number; anything else (leading zeros, a plus
// sign, blanks, too many digits) stays a string.
std::string jsonNumberOrString(const std::string &text) {
    size_t digits = text.compare(0, 1, "-") == 0 ? 1 : 0;
    bool plain = text.size() > digits && text.size() - digits < 19 &&
                 (text[digits] != '0' || text.size() == digits + 1);
    for (size_t i = digits; plain && i < text.size(); ++i) plain = text[i] >= '0' && text[i] <= '9';
    return plain ? text : jsonString(text);
}

std::string jsonRows(const Rows &rows) {
    std::string s = "[";
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r) s += ",";
        s += "[";
        bool first = true;
        rows.eachValue(r, [&](const char *v, size_t n) {
            s += first ? "" : ",";
            s += jsonString(std::string(v, n));
            first = false;
        });
        s += "]";
    }
    return s + "]";
}

std::string plural(size_t n, const char *word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The marker that ends a value cut to fit the width.
const char kCut = '~';
// No column is cut narrower than this.
const size_t kNarrowest = 4;
// Columns cut narrower than this are hard to read: rows are then shown one
// value to a line instead.
const size_t kReadable = 10;

// The widest a column may be so that all fit in room: the columns wider
// than the result are cut to it.
size_t columnCap(const std::vector<size_t> &widths, size_t room) {
    size_t low = kNarrowest, high = 0;
    for (size_t w : widths) high = std::max(high, w);
    auto total = [&](size_t cap) {
        size_t t = 0;
        for (size_t w : widths) t += std::min(w, cap);
        return t;
    };
    if (total(high) <= room) return high;
    if (total(low) > room) return low;  // overflows, but every column shows something
    while (low < high) {  // the largest cap that fits
        size_t mid = (low + high + 1) / 2;
        if (total(mid) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

std::string cutTo(const std::string &v, size_t cap) {
    if (cap == 0 || v.size() <= cap) return v;
    return v.substr(0, cap - 1) + kCut;
}

}  // namespace

bool readColumns(const std::string &path, std::map<std::string, std::vector<std::string>> &columns,
                 std::string &error) {
    FILE *f = fopen(path.c_str(), "re");
    if (f == nullptr) {
        error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    char buf[4096];
    int lineNo = 0;
    bool ok = true;
    while (ok && fgets(buf, sizeof buf, f) != nullptr) {
        ++lineNo;
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::vector<std::string> words;
        std::string reason;
        if (!splitWords(line, words, reason)) {
            error = path + ": line " + std::to_string(lineNo) + ": " + reason;
            ok = false;
        } else if (words.size() == 1) {
            error = path + ": line " + std::to_string(lineNo) + ": a group without column names";
            ok = false;
        } else if (!words.empty()) {
            columns[words[0]].assign(words.begin() + 1, words.end());
        }
    }
    fclose(f);
    return ok;
}

std::string visible(const std::string &text) {
    std::string out;
    for (char c : text) {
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

void Reporter::line(const std::string &text) {
    fwrite(text.data(), 1, text.size(), out_);
    fputc('\n', out_);
    fflush(out_);
}

void Reporter::jsonLine(const std::string &body, const std::string *raw) {
    std::string s = "{" + body;
    if (raw != nullptr && mode_ == OutputMode::JsonRaw) s += ",\"raw\":" + jsonString(*raw);
    line(s + "}");
}

void Reporter::table(const std::string &group, const Rows &rows) {
    auto named = style_.columns.find(group);
    const std::vector<std::string> *names = named == style_.columns.end() ? nullptr : &named->second;
    std::vector<Row> shown;
    size_t count = 0;
    for (const Row &r : rows) {
        Row v;
        for (const std::string &value : r) v.push_back(visible(value));
        count = std::max(count, v.size());
        shown.push_back(v);
    }
    bool header = names != nullptr && count > 0;
    if (header) {
        Row h;
        for (size_t c = 0; c < count; ++c) h.push_back(c < names->size() ? visible((*names)[c]) : "");
        shown.insert(shown.begin(), h);
    }
    std::vector<size_t> width(count, 0);
    for (const Row &r : shown)
        for (size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
    // Two blanks in front, " | " between columns.
    size_t cap = 0;
    size_t fixed = 2 + (count > 0 ? 3 * (count - 1) : 0);
    if (style_.width > 0 && count > 0)
        cap = columnCap(width, static_cast<size_t>(style_.width) > fixed ? style_.width - fixed : 0);
    bool cuts = cap > 0 && cap < *std::max_element(width.begin(), width.end());
    if (cuts && cap < kReadable) {
        records(header ? std::vector<std::string>(shown[0]) : std::vector<std::string>(),
                std::vector<Row>(shown.begin() + (header ? 1 : 0), shown.end()));
        return;
    }
    if (cap > 0)
        for (size_t &w : width) w = std::min(w, cap);
    for (size_t i = 0; i < shown.size(); ++i) {
        const Row &r = shown[i];
        if (r.empty()) {
            line("  (no values)");
            continue;
        }
        std::string s = " ";
        for (size_t c = 0; c < r.size(); ++c) {
            std::string v = cutTo(r[c], cap);
            s += (c ? " | " : " ") + v;
            if (c + 1 < r.size()) s.append(width[c] - v.size(), ' ');
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        line(s);
        if (header && i == 0) {
            std::string rule = "  ";
            for (size_t c = 0; c < count; ++c) rule += (c ? "-+-" : "") + std::string(width[c], '-');
            line(rule);
        }
    }
}

void Reporter::records(const std::vector<std::string> &names, const std::vector<Row> &rows) {
    std::vector<std::string> label;
    size_t count = 0, labelWidth = 0;
    for (const Row &r : rows) count = std::max(count, r.size());
    for (size_t c = 0; c < count; ++c) {
        label.push_back(c < names.size() && !names[c].empty() ? names[c] : std::to_string(c + 1));
        labelWidth = std::max(labelWidth, label.back().size());
    }
    size_t fixed = 4 + labelWidth + 2;
    size_t room = static_cast<size_t>(style_.width) > fixed + kNarrowest ? style_.width - fixed : kNarrowest;
    for (size_t i = 0; i < rows.size(); ++i) {
        line("  row " + std::to_string(i + 1));
        if (rows[i].empty()) line("    (no values)");
        for (size_t c = 0; c < rows[i].size(); ++c) {
            std::string v = cutTo(rows[i][c], room);
            std::string s = "    " + label[c] + std::string(labelWidth - label[c].size() + 2, ' ') + v;
            while (!s.empty() && s.back() == ' ') s.pop_back();
            line(s);
        }
    }
}

std::string Reporter::jsonColumns(const std::string &group) const {
    auto named = style_.columns.find(group);
    if (named == style_.columns.end()) return "";
    std::string s = ",\"columns\":[";
    for (size_t i = 0; i < named->second.size(); ++i) s += (i ? "," : "") + jsonString(named->second[i]);
    return s + "]";
}

void Reporter::message(const ProviderMessage &m, const std::string &text) {
    if (mode_ == OutputMode::Raw) {
        line(text);
        return;
    }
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
                         jsonColumns(m.group) + ",\"rows\":" + jsonRows(m.rows),
                     &text);
        } else {
            line("data " + visible(m.id) + " " + visible(m.group) + ": " + plural(m.rows.size(), "row"));
            table(m.group, m.rows);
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
                         jsonColumns(m.group) + ",\"rows\":" + jsonRows(m.rows),
                     &text);
        } else {
            line("event " + visible(m.group) + subnodeText + ": " + plural(m.rows.size(), "row"));
            table(m.group, m.rows);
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
        unreadable(text);
        break;
    }
}

void Reporter::unreadable(const std::string &text) {
    // The violation that follows says what is wrong; raw mode still shows it.
    if (mode_ == OutputMode::Raw) line(text);
}

void Reporter::textEvent(const char *event, const std::string &text, bool labelled) {
    if (json())
        line(std::string("{\"event\":\"") + event + "\",\"text\":" + jsonString(text) + "}");
    else
        line(labelled ? std::string(event) + ": " + visible(text) : text);
}

void Reporter::violation(const std::string &text) { textEvent("violation", text, true); }

void Reporter::timeout(const std::string &text) { textEvent("timeout", text, true); }

void Reporter::exitStatus(int status) {
    if (json())
        line("{\"event\":\"exit\",\"status\":" + std::to_string(status) + "}");
    else
        line("provider exited with status " + std::to_string(status));
}

void Reporter::warning(const std::string &text) { textEvent("warning", text, true); }

void Reporter::note(const std::string &text) { textEvent("note", text, false); }

void Reporter::summary(int violations, int timeouts, int warnings, int exitStatus) {
    const char *result = violations > 0 ? "violation" : timeouts > 0 ? "timeout" : "ok";
    if (json()) {
        line(std::string("{\"event\":\"summary\",\"result\":\"") + result +
             "\",\"violations\":" + std::to_string(violations) + ",\"timeouts\":" + std::to_string(timeouts) +
             ",\"warnings\":" + std::to_string(warnings) +
             ",\"exit_status\":" + (exitStatus < 0 ? std::string("null") : std::to_string(exitStatus)) + "}");
        return;
    }
    std::string extra = warnings > 0 ? " (" + plural(static_cast<size_t>(warnings), "warning") + ")" : "";
    if (violations == 0 && timeouts == 0)
        line("result: ok" + extra);
    else
        line("result: " + plural(static_cast<size_t>(violations), "violation") + ", " +
             plural(static_cast<size_t>(timeouts), "time-out") + extra);
}

}  // namespace agentsim
