// HashMap: text keys to untyped pointers, by separate chaining; the type of
// a subnode environment (zun/config_lookup.h).
//
// Stores pointers only: it never copies or frees a key or a value.  The
// bucket count is a power of two, at least 32, doubling when the entry
// count passes three quarters of it; iteration order is bucket ascending,
// then chain order.  No locking inside.
//
// The library exports the reading interface (get, contains, foreach,
// iterator, HashMapIterator, and HashMap's type information); a provider
// reads the maps it is given and releases them as the function that gave
// them says.
#ifndef ZUN_HASHMAP_H
#define ZUN_HASHMAP_H

#include <stdint.h>

#include "zun/cp_export.h"

struct HashMapEntry {
    HashMapEntry *next;
    int32_t hash;
    const char *key;
    void *value;
};

typedef void (*HashMapForeachFn)(const char *key, void *value, void *user);

class HashMapIterator;

// Marked for its type information; the marked members are exported.
class CP_EXPORT(ZUN_CP_1) HashMap {
public:
    HashMap();                 // 64 buckets
    explicit HashMap(int n);   // smallest power of two >= n, never below 32
    // A map whose bucket array (bucketCount, a power of two of at least 32)
    // and first poolSize entries are the owner's storage: puts allocate
    // only once the pool is used up (until the next clear) or the map grows.
    HashMap(HashMapEntry **buckets, int bucketCount, HashMapEntry *pool, int poolSize);
    virtual ~HashMap();        // frees entries and buckets, not keys or values

    // An equal key keeps its stored key pointer and takes the new value.
    // Returns false only when a new entry could not be allocated.
    bool put(const char *key, void *value);
    CP_EXPORT(ZUN_CP_1) void *get(const char *key) const;
    CP_EXPORT(ZUN_CP_1) bool contains(const char *key) const;
    // Unlinks the entry and returns its value; *storedKey (when given) gets
    // the key pointer the map held, or null when nothing was found.
    void *remove(const char *key, const char **storedKey = nullptr);
    CP_EXPORT(ZUN_CP_1) void foreach(HashMapForeachFn fn, void *user) const;
    void clear();
    CP_EXPORT(ZUN_CP_1) HashMapIterator iterator() const;

    int size() const { return count_; }
    int bucketCount() const { return bucketCount_; }
    int threshold() const { return threshold_; }

private:
    friend class HashMapIterator;
    HashMap(const HashMap &) = delete;
    HashMap &operator=(const HashMap &) = delete;
    void resize();
    HashMapEntry *find(const char *key, int32_t hash) const;
    HashMapEntry *newEntry();
    void releaseEntry(HashMapEntry *e);
    void emptyBucket(int i);

    int count_;
    int bucketCount_;
    int threshold_;
    HashMapEntry **buckets_;
    bool ownsBuckets_ = true;
    HashMapEntry *pool_ = nullptr;
    int poolSize_ = 0;
    int poolUsed_ = 0;
    // The buckets filled since the last clear, while few: clear visits
    // those only (kTouchedMost + 1 means "scan them all").
    static const int kTouchedMost = 16;
    int touched_[kTouchedMost];
    int touchedCount_ = 0;
};

class CP_EXPORT(ZUN_CP_1) HashMapIterator {
public:
    explicit HashMapIterator(const HashMap *map);
    virtual ~HashMapIterator();
    HashMapIterator(const HashMapIterator &) = default;
    HashMapIterator &operator=(const HashMapIterator &) = default;

    bool hasNext() const;
    void next();
    // Valid only after a next() that followed a true hasNext().
    const char *getKey() const;
    void *getData() const;

private:
    const HashMap *map_;
    int bucket_;
    HashMapEntry *entry_;
};

#endif
