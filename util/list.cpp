/*
 * Implements a growable array of void pointers that also serves as a stack, with its top at the
 * last item. The items belong to the caller and are not freed here. The array may start in the
 * caller's storage and moves to the heap when that is full. Slots from count_ up to capacity_ are
 * kept null.
 */
#include "util/list.h"

#include <string.h>

#include "util/mem.h"

namespace {

const int kGrowth = 10;

}  // namespace

List::List() : count_(0), capacity_(0), items_(nullptr) {}

// The storage must hold capacity pointers and last as long as the list uses it; the cleared
// ownsItems_ keeps the destructor from freeing it.
List::List(void **storage, int capacity)
    : count_(0), capacity_(capacity), items_(storage), ownsItems_(false) {
    memset(items_, 0, static_cast<size_t>(capacity_) * sizeof(void *));
}

// Copies the pointers, not what they point to, into a heap array of the same capacity.
List::List(const List &other) : count_(0), capacity_(0), items_(nullptr) {
    if (other.capacity_ == 0) return;
    size_t bytes = static_cast<size_t>(other.capacity_) * sizeof(void *);
    items_ = static_cast<void **>(zun_malloc(bytes));
    if (!items_) return;  // an empty list rather than a half copy
    memcpy(items_, other.items_, bytes);
    count_ = other.count_;
    capacity_ = other.capacity_;
}

List::~List() {
    if (ownsItems_) zun_free(items_);
}

bool List::growIfFull() {
    if (count_ < capacity_) return true;
    int capacity = capacity_ + kGrowth;
    size_t bytes = static_cast<size_t>(capacity) * sizeof(void *);
    void **items;
    // The caller's storage cannot be reallocated, so its contents are copied to a new heap array.
    // On failure the list stays unchanged.
    if (ownsItems_) {
        items = static_cast<void **>(zun_realloc(items_, bytes));
    } else if ((items = static_cast<void **>(zun_malloc(bytes)))) {
        memcpy(items, items_, static_cast<size_t>(capacity_) * sizeof(void *));
    }
    if (!items) return false;
    ownsItems_ = true;
    // Fresh slots read as null, as cleared ones do.
    memset(items + capacity_, 0, kGrowth * sizeof(void *));
    items_ = items;
    capacity_ = capacity;
    return true;
}

void List::add(void *item) {
    // Without memory the item is dropped and nothing is reported; only the unchanged count shows
    // it.
    if (!growIfFull()) return;
    items_[count_++] = item;
}

void List::insert(int pos, void *item) {
    if (pos < 0) return;
    // A position past the end appends without a gap: with 3 items, position 7 puts the item at 3.
    if (pos >= count_) {
        add(item);
        return;
    }
    if (!growIfFull()) return;
    memmove(items_ + pos + 1, items_ + pos, static_cast<size_t>(count_ - pos) * sizeof(void *));
    items_[pos] = item;
    ++count_;
}

void *List::remove(int pos) {
    if (pos < 0 || pos >= count_) return nullptr;
    void *item = items_[pos];
    // Closes the gap: removing position 1 of 3 moves one pointer down, and the line below clears
    // slot 2.
    memmove(items_ + pos, items_ + pos + 1, static_cast<size_t>(count_ - pos - 1) * sizeof(void *));
    items_[--count_] = nullptr;
    return item;
}

int List::find(const void *item, ListCompareFn compare) const {
    for (int i = 0; i < count_; ++i) {
        // Without a compare function the pointers themselves must be equal; otherwise compare gets
        // the list's item first and the sought one second.
        if (compare ? compare(items_[i], item) == 0 : items_[i] == item) return i;
    }
    return -1;
}

void *List::peek() const { return count_ > 0 ? items_[count_ - 1] : nullptr; }

void *List::pop() { return count_ > 0 ? remove(count_ - 1) : nullptr; }

void List::clear() {
    // The array and its capacity are kept for reuse; a list that has not allocated yet has no
    // array to clear.
    if (items_) memset(items_, 0, static_cast<size_t>(capacity_) * sizeof(void *));
    count_ = 0;
}

ListIterator List::iterator() const { return ListIterator(this); }
