// The rows of a data response or event, held compactly: every value, with
// its length in front, in one run of fixed-size blocks, and where each row
// begins.  A large answer costs about its values' own size, not a string
// object per value; reading gives each row back as a Row.
#ifndef ZUN_AGENT_ROWS_H
#define ZUN_AGENT_ROWS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace agentsim {

using Row = std::vector<std::string>;

class Rows {
public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        using pointer = const Row *;
        using reference = Row;
        const_iterator(const Rows *rows, size_t i) : rows_(rows), i_(i) {}
        Row operator*() const { return (*rows_)[i_]; }
        const_iterator &operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator &o) const { return i_ == o.i_; }
        bool operator!=(const const_iterator &o) const { return i_ != o.i_; }

    private:
        const Rows *rows_;
        size_t i_;
    };
    using iterator = const_iterator;
    using value_type = Row;

    Rows() = default;
    Rows(const std::vector<Row> &rows);  // NOLINT: rows written out in full convert
    Rows(Rows &&) = default;
    Rows &operator=(Rows &&) = default;
    Rows(const Rows &other);
    Rows &operator=(const Rows &other);

    size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    // A copy of row r.
    Row operator[](size_t r) const;
    // The values of row r in order, each handed to f without a copy when
    // it lies in one block.
    template <class F>
    void eachValue(size_t r, F f) const {
        uint64_t at = starts_[r], end = r + 1 < starts_.size() ? starts_[r + 1] : used_;
        std::string spanning;
        while (at < end) {
            uint64_t n = length(at);
            if (at / kBlock == (at + n) / kBlock || n == 0) {
                f(blocks_[at / kBlock].get() + at % kBlock, static_cast<size_t>(n));
            } else {
                copyOut(at, n, spanning);
                f(spanning.data(), spanning.size());
            }
            at += n;
        }
    }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    void addRow() { starts_.push_back(used_); }
    // A value at the end of the last row.
    void add(const std::string &value);
    // Empties the last row.
    void clearLast() { used_ = starts_.back(); }

private:
    static constexpr uint64_t kBlock = 1 << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    uint64_t used_ = 0;
    std::deque<uint64_t> starts_;

    void put(const char *data, size_t n);
    // Reads the length before a value and moves at past it.
    uint64_t length(uint64_t &at) const;
    void copyOut(uint64_t at, uint64_t n, std::string &out) const;
};

bool operator==(const Rows &a, const Rows &b);
bool operator==(const Rows &a, const std::vector<Row> &b);
bool operator==(const std::vector<Row> &a, const Rows &b);
inline bool operator!=(const Rows &a, const Rows &b) { return !(a == b); }

}  // namespace agentsim

#endif
