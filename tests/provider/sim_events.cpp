/*
 * Turns the simulator's output into events, one for each line. parse gives every line to a fresh
 * Reader, whose object method walks the members and lets member fill the event. The parsing
 * methods share one cursor, moved past whatever they accept, and a false from one of them travels
 * up and makes the whole line "unparsed".
 */
#include "tests/provider/sim_events.h"

#include <stdlib.h>

#include <sstream>

namespace simevents {

namespace {

// A reader for the one-line JSON objects the simulator writes: strings,
// integers, arrays and objects.
class Reader {
public:
    explicit Reader(const std::string &text) : s_(text) {}

    bool object(Event *e) {
        if (!take('{')) return false;
        if (take('}')) return true;
        do {
            std::string key;
            if (!string(&key) || !take(':')) return false;
            if (!member(key, e)) return false;
        } while (take(','));
        return take('}');
    }

private:
    // "rows" and "groups" are claimed by key before the value's type is looked at, so any other
    // shape there fails the line. Strings and numbers under unknown keys are read and dropped.
    bool member(const std::string &key, Event *e) {
        if (key == "rows") return rows(&e->rows);
        if (key == "groups") return groupList(&e->groups);
        if (peek() == '"') {
            std::string v;
            if (!string(&v)) return false;
            if (key == "event") e->event = v;
            if (key == "id") e->id = v;
            if (key == "group") e->group = v;
            if (key == "text") e->text = v;
            if (key == "name") e->name = v;
            // rc may come quoted: "12" and 12 both give 12.
            if (key == "rc") e->rc = strtol(v.c_str(), nullptr, 10);
            return true;
        }
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
            long n = number();
            if (key == "rc") e->rc = n;
            if (key == "status") e->status = n;
            return true;
        }
        return skip();
    }
    // An inner [] is kept as an empty row: [["a"],[]] gives two rows. A cell that is not a string
    // fails the line.
    bool rows(std::vector<Row> *out) {
        if (!take('[')) return false;
        if (take(']')) return true;
        do {
            Row row;
            if (!take('[')) return false;
            if (!take(']')) {
                do {
                    std::string v;
                    if (!string(&v)) return false;
                    row.push_back(v);
                } while (take(','));
                if (!take(']')) return false;
            }
            out->push_back(row);
        } while (take(','));
        return take(']');
    }
    // Each element is read as a full event, of which only the name is kept.
    bool groupList(std::vector<std::string> *out) {
        if (!take('[')) return false;
        if (take(']')) return true;
        do {
            Event g;
            if (!object(&g)) return false;
            out->push_back(g.name);
        } while (take(','));
        return take(']');
    }
    // Any other value.
    bool skip() {
        char c = peek();
        if (c == '"') {
            std::string ignored;
            return string(&ignored);
        }
        // Nested values are skipped by recursion, so a comma or bracket inside them does not end
        // the outer value.
        if (c == '[' || c == '{') {
            char close = c == '[' ? ']' : '}';
            ++i_;
            if (take(close)) return true;
            do {
                if (c == '{') {
                    std::string key;
                    if (!string(&key) || !take(':')) return false;
                }
                if (!skip()) return false;
            } while (take(','));
            return take(close);
        }
        while (peek() != '\0' && peek() != ',' && peek() != '}' && peek() != ']') ++i_;
        return true;
    }
    // Stops at the first non-digit: 1.5 leaves the cursor on the point, where object finds neither
    // a comma nor a brace.
    long number() {
        size_t start = i_;
        if (s_[i_] == '-') ++i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        return strtol(s_.substr(start, i_ - start).c_str(), nullptr, 10);
    }
    // Appends to *out, so callers pass an empty string.
    bool string(std::string *out) {
        if (!take('"')) return false;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case 'u':
                if (i_ + 4 > s_.size()) return false;
                *out += static_cast<char>(strtol(s_.substr(i_, 4).c_str(), nullptr, 16));
                i_ += 4;
                break;
            default: *out += e;
            }
        }
        return take('"');
    }
    // The end of the text reads as '\0', which no caller takes, so parsing stops there.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    bool take(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }

    // A reference, so the text must outlive the reader.
    const std::string &s_;
    size_t i_ = 0;
};

}  // namespace

std::vector<Event> parse(const std::string &output) {
    std::vector<Event> events;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        Event e;
        Reader reader(line);
        if (!reader.object(&e)) {
            // Drops the fields filled before the failure.
            e = Event();
            e.event = "unparsed";
            e.text = line;
        }
        events.push_back(e);
    }
    return events;
}

}  // namespace simevents
