// List: a growable array of untyped pointers, used as a list and as a stack
// (the XML parser's element stack).  Grows by 10 slots, never shrinks; stores
// pointers only.
#ifndef ZUN_UTIL_LIST_H
#define ZUN_UTIL_LIST_H

typedef int (*ListCompareFn)(const void *element, const void *item);

class ListIterator;

class List {
public:
    List();
    // A list whose first capacity slots are the owner's storage: it
    // allocates only once it outgrows them.
    List(void **storage, int capacity);
    List(const List &other);
    virtual ~List();

    // A slot that cannot be allocated leaves the list unchanged.
    void add(void *item);
    void insert(int pos, void *item);
    void *remove(int pos);
    // Lowest matching index, else -1; a null compare matches pointers.
    int find(const void *item, ListCompareFn compare) const;
    int getCount() const { return count_; }
    int getCapacity() const { return capacity_; }
    void *get(int index) const { return items_[index]; }
    void *peek() const;
    void *pop();
    void clear();
    ListIterator iterator() const;

private:
    List &operator=(const List &) = delete;
    bool growIfFull();

    int count_;
    int capacity_;
    void **items_;
    bool ownsItems_ = true;
};

class ListIterator {
public:
    explicit ListIterator(const List *list) : list_(list), pos_(0) {}
    bool hasNext() const { return pos_ < list_->getCount(); }
    void *next() { return list_->get(pos_++); }

private:
    const List *list_;
    int pos_;
};

#endif
