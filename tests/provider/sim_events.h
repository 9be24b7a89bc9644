// The agent simulator's --json output, read back: one event per line, with
// the fields the provider tests look at.
#ifndef GM_TESTS_PROVIDER_SIM_EVENTS_H
#define GM_TESTS_PROVIDER_SIM_EVENTS_H

#include <string>
#include <vector>

namespace simevents {

using Row = std::vector<std::string>;

struct Event {
    std::string event;  // "registered", "data", "error", "violation", "exit", ...
    std::string id, group, text, name;
    long rc = 0, status = 0;
    std::vector<Row> rows;
    std::vector<std::string> groups;  // registered group names
};

// Lines that are not JSON objects are kept as events named "unparsed".
std::vector<Event> parse(const std::string &output);

}  // namespace simevents

#endif
