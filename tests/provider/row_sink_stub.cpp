/*
 * Copies each row offered to cp_SetAttributeValues into one shared sink, which tests inspect and
 * preload with refusals.
 */
#include "tests/provider/row_sink_stub.h"

#include "zun/cp.h"

namespace rowsink {

Sink &sink() {
    static Sink s;
    return s;
}

}  // namespace rowsink

extern "C" int cp_SetAttributeValues(char *const *values, int count, const char *id) {
    rowsink::Sink &s = rowsink::sink();
    rowsink::Row row;
    for (int i = 0; i < count; ++i) row.push_back(values[i] ? values[i] : "<null>");
    // Taken before the push, so the first row is number 0.
    int number = static_cast<int>(s.rows.size());
    s.rows.push_back(row);
    s.ids.push_back(id ? id : "<null>");
    return s.refuse.count(number) ? CP_ERR_NO_MEMORY : CP_OK;
}
