/*
 * Stores values as one long byte run cut into blocks: add() writes a length and then the bytes
 * through put(), and eachValue() in the header walks them back using length() and copyOut().
 * Positions are offsets in the whole run, divided by kBlock for the block and taken modulo kBlock
 * for the place in it. addRow() must come before the first add(), since a row is known by its
 * start alone.
 */
#include "tools/agent_sim/rows.h"

#include <algorithm>
#include <cstring>

namespace agentsim {

Rows::Rows(const std::vector<Row> &rows) {
    for (const Row &r : rows) {
        addRow();
        for (const std::string &v : r) add(v);
    }
}

Rows::Rows(const Rows &other) { *this = other; }

Rows &Rows::operator=(const Rows &other) {
    // Needed because the clearing below would destroy the rows to be copied.
    if (this == &other) return *this;
    blocks_.clear();
    used_ = 0;
    starts_.clear();
    for (size_t r = 0; r < other.size(); ++r) {
        addRow();
        other.eachValue(r, [this](const char *v, size_t n) { add(std::string(v, n)); });
    }
    return *this;
}

void Rows::put(const char *data, size_t n) {
    while (n > 0) {
        // A step ends at a block's edge at the latest, so at most one block is lacking. With 6
        // bytes of room, 10 bytes go 6 here and 4 into the next block.
        if (used_ / kBlock == blocks_.size()) blocks_.emplace_back(new char[kBlock]);
        size_t room = static_cast<size_t>(kBlock - used_ % kBlock), k = std::min(room, n);
        memcpy(blocks_[used_ / kBlock].get() + used_ % kBlock, data, k);
        used_ += k;
        data += k;
        n -= k;
    }
}

void Rows::add(const std::string &value) {
    char length[10];
    size_t k = 0;
    uint64_t n = value.size();
    // Seven bits a byte, lowest first, the top bit meaning more follow: 300 becomes 172, 2. An
    // empty value still writes one 0 byte, and ten bytes are enough for 64 bits.
    do {
        length[k++] = static_cast<char>((n & 0x7f) | (n > 0x7f ? 0x80 : 0));
        n >>= 7;
    } while (n != 0);
    put(length, k);
    put(value.data(), value.size());
}

uint64_t Rows::length(uint64_t &at) const {
    uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
        // The block is looked up for each byte, as a length can itself cross a block's edge.
        unsigned char b = static_cast<unsigned char>(blocks_[at / kBlock][at % kBlock]);
        ++at;
        n |= static_cast<uint64_t>(b & 0x7f) << shift;
        if ((b & 0x80) == 0) return n;
    }
}

void Rows::copyOut(uint64_t at, uint64_t n, std::string &out) const {
    out.clear();
    while (n > 0) {
        size_t room = static_cast<size_t>(kBlock - at % kBlock), k = static_cast<size_t>(std::min<uint64_t>(room, n));
        out.append(blocks_[at / kBlock].get() + at % kBlock, k);
        at += k;
        n -= k;
    }
}

Row Rows::operator[](size_t r) const {
    Row row;
    eachValue(r, [&row](const char *v, size_t n) { row.emplace_back(v, n); });
    return row;
}

bool operator==(const Rows &a, const Rows &b) {
    if (a.size() != b.size()) return false;
    // Rows are unpacked and compared one pair at a time, so large tables are not expanded whole.
    for (size_t r = 0; r < a.size(); ++r)
        if (a[r] != b[r]) return false;
    return true;
}

bool operator==(const Rows &a, const std::vector<Row> &b) {
    if (a.size() != b.size()) return false;
    for (size_t r = 0; r < a.size(); ++r)
        if (a[r] != b[r]) return false;
    return true;
}

bool operator==(const std::vector<Row> &a, const Rows &b) { return b == a; }

}  // namespace agentsim
