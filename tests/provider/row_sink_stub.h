// A row sink in place of the client library's cp_SetAttributeValues, for
// the unit tests of the cache reader: records each row and refuses the ones
// it is told to.
#ifndef GM_TESTS_PROVIDER_ROW_SINK_STUB_H
#define GM_TESTS_PROVIDER_ROW_SINK_STUB_H

#include <set>
#include <string>
#include <vector>

namespace rowsink {

using Row = std::vector<std::string>;

struct Sink {
    std::vector<Row> rows;        // every row offered, refused ones too
    std::vector<std::string> ids;  // the request id given with each
    std::set<int> refuse;          // 0-based numbers of the rows to refuse
};

// Cleared at the start of each test by the fixture that uses it.
Sink &sink();

}  // namespace rowsink

#endif
