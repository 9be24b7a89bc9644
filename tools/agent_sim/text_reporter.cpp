/*
 * Prints a session as plain lines for people, each one through line(). Messages with rows go from
 * message() to table(), which measures the columns, works out how wide they may be and then
 * prints. When the columns would be cut too narrow to read, it hands the rows to records()
 * instead. Row values are put through visible() before they are measured or cut, so that widths
 * are those of the text shown.
 */
#include "tools/agent_sim/text_reporter.h"

#include <algorithm>

#include "tools/agent_sim/text_codec.h"

namespace agentsim {

namespace {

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
    // Widths 5, 20 and 30 in a room of 40 give a cap of 17: 5 + 17 + 17 = 39 fits, while a cap of
    // 18 would need 41.
    size_t low = kNarrowest, high = 0;
    for (size_t w : widths) high = std::max(high, w);
    auto total = [&](size_t cap) {
        size_t t = 0;
        for (size_t w : widths) t += std::min(w, cap);
        return t;
    };
    // Returning the greatest width means that nothing is cut, and table() relies on this to tell
    // whether it has to cut.
    if (total(high) <= room) return high;
    if (total(low) > room) return low;  // overflows, but every column shows something
    while (low < high) {  // the largest cap that fits
        // Rounding up keeps the loop moving: with low 17 and high 18 a mid rounded down would stay
        // 17, and the loop would never end if that fits.
        size_t mid = (low + high + 1) / 2;
        if (total(mid) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

std::string cutTo(const std::string &v, size_t cap) {
    // A cap of 0 means no limit. The marker counts as part of the cap: "abcdefgh" cut to 5 is
    // "abcd~".
    if (cap == 0 || v.size() <= cap) return v;
    return v.substr(0, cap - 1) + kCut;
}

}  // namespace

void TextReporter::line(const std::string &text) {
    fwrite(text.data(), 1, text.size(), out_);
    fputc('\n', out_);
    // Flushed after each line, so that output to a pipe or file appears as things happen and not
    // when a buffer fills.
    fflush(out_);
}

namespace {

// Row r as people see it.
Row shownRow(const Rows &rows, size_t r) {
    Row v;
    rows.eachValue(r, [&v](const char *p, size_t n) { v.push_back(visible(std::string(p, n))); });
    return v;
}

}  // namespace

// Two passes over the rows, one for the widths and one for the lines, so
// that only one row at a time is held in its shown form.
void TextReporter::table(const std::string &group, const Rows &rows) {
    auto named = style_.columns.find(group);
    const std::vector<std::string> *names = named == style_.columns.end() ? nullptr : &named->second;
    std::vector<size_t> width;
    for (size_t r = 0; r < rows.size(); ++r) {
        size_t c = 0;
        rows.eachValue(r, [&](const char *p, size_t n) {
            // Rows may differ in length; a new column starts when a row has more values than those
            // before it.
            if (c == width.size()) width.push_back(0);
            // The shown form can be longer than the value: a single byte 07 takes four places as
            // \x07.
            width[c] = std::max(width[c], visible(std::string(p, n)).size());
            ++c;
        });
    }
    size_t count = width.size();
    bool header = names != nullptr && count > 0;
    Row head;
    if (header)
        for (size_t c = 0; c < count; ++c) {
            // Columns without a name get an empty heading, and names beyond the last column are
            // left out.
            head.push_back(c < names->size() ? visible((*names)[c]) : "");
            width[c] = std::max(width[c], head[c].size());
        }
    // Two blanks in front, " | " between columns.
    size_t cap = 0;
    // Three columns take 2 + 3 * 2 = 8 places for blanks and bars, which leaves 72 for values at a
    // width of 80.
    size_t fixed = 2 + (count > 0 ? 3 * (count - 1) : 0);
    // Without a positive width the cap stays 0 and nothing is cut. A width too small even for the
    // bars gives a room of 0 instead of wrapping round.
    if (style_.width > 0 && count > 0)
        cap = columnCap(width, static_cast<size_t>(style_.width) > fixed ? style_.width - fixed : 0);
    bool cuts = cap > 0 && cap < *std::max_element(width.begin(), width.end());
    // Both conditions are needed: a table whose widest column is 6 also has a cap below kReadable,
    // but it loses nothing and stays a table.
    if (cuts && cap < kReadable) {
        records(head, rows);
        return;
    }
    if (cap > 0)
        for (size_t &w : width) w = std::min(w, cap);
    auto show = [&](const Row &r) {
        if (r.empty()) {
            line("  (no values)");
            return;
        }
        std::string s = " ";
        for (size_t c = 0; c < r.size(); ++c) {
            std::string v = cutTo(r[c], cap);
            s += (c ? " | " : " ") + v;
            // No value is longer than its column here, because widths and values were limited by
            // the same cap; otherwise the subtraction would wrap round. The last column needs no
            // padding.
            if (c + 1 < r.size()) s.append(width[c] - v.size(), ' ');
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        line(s);
    };
    if (header) {
        show(head);
        std::string rule = "  ";
        for (size_t c = 0; c < count; ++c) rule += (c ? "-+-" : "") + std::string(width[c], '-');
        line(rule);
    }
    for (size_t r = 0; r < rows.size(); ++r) show(shownRow(rows, r));
}

void TextReporter::records(const std::vector<std::string> &names, const Rows &rows) {
    std::vector<std::string> label;
    size_t count = 0, labelWidth = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        size_t c = 0;
        rows.eachValue(r, [&c](const char *, size_t) { ++c; });
        count = std::max(count, c);
    }
    for (size_t c = 0; c < count; ++c) {
        // A column without a name is labelled by its number, counted from 1.
        label.push_back(c < names.size() && !names[c].empty() ? names[c] : std::to_string(c + 1));
        labelWidth = std::max(labelWidth, label.back().size());
    }
    // Four blanks of indent, the label and two blanks after it. With labels of 8 and a width of 40
    // the values get 40 - 14 = 26 places.
    size_t fixed = 4 + labelWidth + 2;
    size_t room = static_cast<size_t>(style_.width) > fixed + kNarrowest ? style_.width - fixed : kNarrowest;
    for (size_t i = 0; i < rows.size(); ++i) {
        Row shown = shownRow(rows, i);
        line("  row " + std::to_string(i + 1));
        if (shown.empty()) line("    (no values)");
        for (size_t c = 0; c < shown.size(); ++c) {
            std::string v = cutTo(shown[c], room);
            std::string s = "    " + label[c] + std::string(labelWidth - label[c].size() + 2, ' ') + v;
            while (!s.empty() && s.back() == ' ') s.pop_back();
            line(s);
        }
    }
}

void TextReporter::message(const ProviderMessage &m, const std::string &) {
    std::string subnode = m.hasSubnode ? " (subnode " + visible(m.subnode) + ")" : "";
    switch (m.kind) {
    case MessageKind::Registration:
        line("registered " + plural(m.groups.size(), "group") + (m.threaded ? " (threaded)" : ""));
        for (const RegisteredGroup &g : m.groups) line("  " + visible(g.name) + " ver " + visible(g.ver));
        break;
    case MessageKind::Data:
        line("data " + visible(m.id) + " " + visible(m.group) + ": " + plural(m.rows.size(), "row"));
        // The group goes to table() unescaped, since it is the key for looking up the column
        // names.
        table(m.group, m.rows);
        break;
    case MessageKind::DataError:
        line("error " + visible(m.id) + " " + visible(m.group) + ": rc " + visible(m.rc));
        break;
    case MessageKind::Event:
        line("event " + visible(m.group) + subnode + ": " + plural(m.rows.size(), "row"));
        table(m.group, m.rows);
        break;
    case MessageKind::EventError:
        line("event error " + visible(m.group) + subnode + ": rc " + visible(m.rc));
        break;
    case MessageKind::Task:
        line("task " + visible(m.id) + ": rc " + visible(m.rc) + ", " + plural(m.outputs.size(), "output line"));
        for (const TaskOutput &o : m.outputs)
            line("  " + visible(o.value) + (o.hasInst ? "  [inst " + visible(o.inst) + "]" : ""));
        break;
    case MessageKind::Unknown:
        break;
    }
}

void TextReporter::event(const char *name, const std::string &text, bool labelled) {
    // Only labelled text is escaped here; other text is printed exactly as the caller built it.
    line(labelled ? std::string(name) + ": " + visible(text) : text);
}

void TextReporter::providerEnded(const ProviderEnd &end) { line("provider " + endText(end)); }

void TextReporter::heldBack(const HeldBack &held, const std::string &how) {
    line("provider output: " + plural(held.lines, "more line") + " held back (" + how + "); first: " +
         visible(held.first) + "; last: " + visible(held.last));
}

void TextReporter::summary(int violations, int timeouts, int warnings, int) {
    std::string extra = warnings > 0 ? " (" + plural(static_cast<size_t>(warnings), "warning") + ")" : "";
    // Warnings don't change the result, they are only added: "result: ok (1 warning)".
    if (violations == 0 && timeouts == 0)
        line("result: ok" + extra);
    else
        line("result: " + plural(static_cast<size_t>(violations), "violation") + ", " +
             plural(static_cast<size_t>(timeouts), "time-out") + extra);
}

void TextReporter::check(Verdict verdict, const std::string &name, const std::string &text) {
    // Indexed by the value of the Verdict, so the words must stay in the order of that enum.
    static const char *const kVerdict[] = {"passed", "FAILED", "skipped"};
    char head[16];
    snprintf(head, sizeof head, "%-7s ", kVerdict[static_cast<int>(verdict)]);
    line(head + name + (text.empty() ? "" : ": ") + visible(text));
}

void TextReporter::checks(int passed, int failed, int skipped) {
    // Skipped checks are not part of the total: 8 passed, 1 failed and 2 skipped read "8 of 9
    // checks passed, 2 skipped".
    line("conformance: " + std::to_string(passed) + " of " + std::to_string(passed + failed) + " checks passed" +
         (skipped ? ", " + std::to_string(skipped) + " skipped" : ""));
}

void TextReporter::traffic(const Traffic &t) {
    line(t.time + (t.toProvider ? " agent > provider " : " provider > agent ") + visible(t.kind) +
         (t.id.empty() ? "" : " id " + visible(t.id)) + (t.group.empty() ? "" : " group " + visible(t.group)));
}

}  // namespace agentsim
