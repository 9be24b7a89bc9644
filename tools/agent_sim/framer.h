// The framing of a byte stream into messages: each ends with ">" followed
// by a line feed, found across reads too.  The one reader of the protocol's
// framing, for the simulated agent and the tap alike: split() hands on each
// message's bytes as they come, add() collects whole messages.
#ifndef ZUN_AGENT_FRAMER_H
#define ZUN_AGENT_FRAMER_H

#include <cstring>
#include <string>
#include <vector>

namespace agentsim {

class Framer {
public:
    // Hands the bytes of the current message to part(data, n), in runs, and
    // calls end() after each message these bytes complete (its ">" handed
    // on, its line feed not).
    template <class Part, class End>
    void split(const char *data, size_t size, Part part, End end) {
        size_t at = 0;
        while (at < size) {
            const void *lf = memchr(data + at, '\n', size - at);
            if (lf == nullptr) {
                run(data + at, size - at, part);
                return;
            }
            size_t stop = static_cast<size_t>(static_cast<const char *>(lf) - data);
            bool ends = stop > at ? data[stop - 1] == '>' : last_ == '>';
            run(data + at, stop - at + (ends ? 0 : 1), part);
            if (ends) {
                last_ = 0;
                end();
            }
            at = stop + 1;
        }
    }
    // Appends each message completed by these bytes, without its line feed.
    void add(const char *data, size_t size, std::vector<std::string> &messages);
    // Bytes after the last complete message, taken away.
    std::string takeRest();

private:
    char last_ = 0;  // the current message's last byte
    std::string pending_;

    template <class Part>
    void run(const char *data, size_t n, Part part) {
        if (n == 0) return;
        part(data, n);
        last_ = data[n - 1];
    }
};

}  // namespace agentsim

#endif
