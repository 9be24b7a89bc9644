// General XML libraries as peers of the benchmark: each reads an agent
// request keeping the same fields our decoder keeps, and builds the same
// data-response rows.  Built only where their development packages are
// installed; available() says which.
#ifndef ZUN_BENCH_PEERS_H
#define ZUN_BENCH_PEERS_H

#include <stddef.h>

#include <string>
#include <vector>

namespace peers {

struct Peer {
    const char *name;
    // Parses text (size bytes, NUL-terminated, in a buffer it may change),
    // copying the kept attributes' values; returns how many it kept.
    int (*parse)(char *text, size_t size);
    // Builds rows copies of one row of values as the data response's rows
    // and returns the bytes written.
    size_t (*buildRows)(const std::vector<const char *> &values, int rows);
};

// The peers of this build, possibly none.
std::vector<Peer> available();

// The attribute names that our decoder keeps, for the peers and expat.
bool keptAttribute(const char *name);

}  // namespace peers

#endif
