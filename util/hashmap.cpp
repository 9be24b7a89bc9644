/*
 * Implements a chained hash map from C strings to void pointers, and an iterator over it. Keys and
 * values stay the caller's: the map stores the pointers and frees neither, so a key must remain
 * valid and unchanged while its entry exists. A key's hash is masked to pick a bucket, whose chain
 * is then searched; put links new entries at the head and doubles the array when it gets too full.
 * Entries come from a caller's pool while it lasts, then from the heap. A short list of used
 * buckets spares clear a sweep of the whole array.
 */
#include "util/hashmap.h"

#include <string.h>

#include "util/mem.h"

namespace {

const int kMinBuckets = 32;
const int kMaxBuckets = 1 << 30;

HashMapEntry **newBuckets(int count) {
    return static_cast<HashMapEntry **>(zun_calloc(static_cast<size_t>(count), sizeof(HashMapEntry *)));
}

// Divides before multiplying, so that the largest count, 1 << 30, does not overflow an int. 64
// buckets give 48.
int thresholdFor(int buckets) { return buckets / 4 * 3; }

}  // namespace

int32_t hash_function(const char *key) {
    // Unsigned, so that the wrap is defined; bytes count as signed 8-bit.
    uint32_t hash = 5381;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p; ++p) {
        // The key "a" gives 5381 * 33 + 97 = 177670. A byte 0x80 adds -128, whether or not plain
        // char is signed.
        hash = hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    }
    return static_cast<int32_t>(hash);
}

// After a foreach with this callback the entries still hold the freed pointers, so the map must be
// cleared or destroyed before any lookup.
void hashMapFreeKeyData(const char *key, void *value, void * /*user*/) {
    if (key) zun_free(const_cast<char *>(key));
    if (value) zun_free(value);
}

HashMap::HashMap() : HashMap(64) {}

// Rounds n up to a power of two, which the masking with bucketCount_ - 1 relies on: 100 gives 128
// buckets and a threshold of 96, and anything up to 32 gives 32.
HashMap::HashMap(int n) : count_(0), bucketCount_(kMinBuckets) {
    while (bucketCount_ < n && bucketCount_ < kMaxBuckets) bucketCount_ *= 2;
    threshold_ = thresholdFor(bucketCount_);
    // A failed array is retried by the first put; until then the map is empty.
    buckets_ = newBuckets(bucketCount_);
}

// Runs on the caller's storage. bucketCount must be a power of two, and the pool must outlive the
// map, since its entries stay linked even after the bucket array has been replaced.
HashMap::HashMap(HashMapEntry **buckets, int bucketCount, HashMapEntry *pool, int poolSize)
    : count_(0), bucketCount_(bucketCount), threshold_(thresholdFor(bucketCount)),
      buckets_(buckets), ownsBuckets_(false), pool_(pool), poolSize_(poolSize) {
    memset(buckets_, 0, sizeof(HashMapEntry *) * static_cast<size_t>(bucketCount_));
}

HashMap::~HashMap() {
    clear();
    if (ownsBuckets_) zun_free(buckets_);
}

HashMapEntry *HashMap::newEntry() {
    // Pool slots are handed out in order; one freed by remove is not used again until clear resets
    // poolUsed_.
    if (poolUsed_ < poolSize_) return &pool_[poolUsed_++];
    return static_cast<HashMapEntry *>(zun_malloc(sizeof(HashMapEntry)));
}

void HashMap::releaseEntry(HashMapEntry *e) {
    // The address tells the two kinds apart: only an entry outside the pool came from the heap.
    if (e < pool_ || e >= pool_ + poolSize_) zun_free(e);
}

HashMapEntry *HashMap::find(const char *key, int32_t hash) const {
    if (!buckets_) return nullptr;
    for (HashMapEntry *e = buckets_[hash & (bucketCount_ - 1)]; e; e = e->next) {
        if (e->hash == hash && strcmp(e->key, key) == 0) return e;
    }
    return nullptr;
}

bool HashMap::put(const char *key, void *value) {
    int32_t hash = hash_function(key);
    if (HashMapEntry *e = find(key, hash)) {
        // The entry keeps its first key pointer and the old value is dropped unreported, so a
        // caller with heap keys or values still has to free the new key and the old value.
        e->value = value;
        return true;
    }
    if (!buckets_ && !(buckets_ = newBuckets(bucketCount_))) return false;
    HashMapEntry *e = newEntry();
    if (!e) return false;
    int bucket = hash & (bucketCount_ - 1);
    HashMapEntry **head = &buckets_[bucket];
    // Notes a bucket when it goes from empty to used. The counter stops at kTouchedMost + 1, which
    // means the list is incomplete. A bucket emptied by remove and filled again may be listed
    // twice, which does no harm, as emptying it twice has no further effect.
    if (*head == nullptr && touchedCount_ <= kTouchedMost) {
        if (touchedCount_ < kTouchedMost) touched_[touchedCount_] = bucket;
        ++touchedCount_;
    }
    e->next = *head;
    e->hash = hash;
    e->key = key;
    e->value = value;
    *head = e;
    ++count_;
    // With 64 buckets the 49th entry triggers the doubling.
    if (count_ > threshold_) resize();
    return true;
}

// A resize that cannot get its array leaves the map as it was, only fuller;
// the next put tries again.
void HashMap::resize() {
    if (bucketCount_ >= kMaxBuckets) return;
    int count = bucketCount_ * 2;
    HashMapEntry **fresh = newBuckets(count);
    if (!fresh) return;
    // Entries are relinked by their stored hash, not copied, so nothing can fail from here on.
    // Going from 64 to 128 buckets, the entries of bucket 5 end up in 5 or 69. An iterator in use
    // does not survive this.
    for (int i = 0; i < bucketCount_; ++i) {
        HashMapEntry *e = buckets_[i];
        while (e) {
            HashMapEntry *next = e->next;
            HashMapEntry **head = &fresh[e->hash & (count - 1)];
            e->next = *head;
            *head = e;
            e = next;
        }
    }
    if (ownsBuckets_) zun_free(buckets_);
    ownsBuckets_ = true;
    touchedCount_ = kTouchedMost + 1;  // positions changed
    buckets_ = fresh;
    bucketCount_ = count;
    threshold_ = thresholdFor(count);
}

// Null can mean a missing key or a stored null; contains tells them apart.
void *HashMap::get(const char *key) const {
    HashMapEntry *e = find(key, hash_function(key));
    return e ? e->value : nullptr;
}

bool HashMap::contains(const char *key) const { return find(key, hash_function(key)) != nullptr; }

void *HashMap::remove(const char *key, const char **storedKey) {
    if (storedKey) *storedKey = nullptr;
    if (!buckets_) return nullptr;
    int32_t hash = hash_function(key);
    // link is the address of the pointer that leads to the entry, so the head of a chain is
    // unlinked in the same way as any later entry.
    for (HashMapEntry **link = &buckets_[hash & (bucketCount_ - 1)]; *link; link = &(*link)->next) {
        HashMapEntry *e = *link;
        if (e->hash != hash || strcmp(e->key, key) != 0) continue;
        *link = e->next;
        // Value and key are read before releaseEntry, which may free the entry. The stored key
        // goes back to the caller, who may have to free it.
        void *value = e->value;
        if (storedKey) *storedKey = e->key;
        releaseEntry(e);
        if (count_ > 0) --count_;
        return value;
    }
    return nullptr;
}

void HashMap::foreach(HashMapForeachFn fn, void *user) const {
    if (!buckets_) return;
    for (int i = 0; i < bucketCount_; ++i) {
        // e->next is read after the callback, so fn must not add to or remove from this map.
        for (HashMapEntry *e = buckets_[i]; e; e = e->next) fn(e->key, e->value, user);
    }
}

void HashMap::emptyBucket(int i) {
    HashMapEntry *e = buckets_[i];
    while (e) {
        HashMapEntry *next = e->next;
        releaseEntry(e);
        e = next;
    }
    buckets_[i] = nullptr;
}

void HashMap::clear() {
    // Reset even for an empty map, because remove does not give pool slots back.
    poolUsed_ = 0;
    int touched = touchedCount_;
    touchedCount_ = 0;
    if (count_ == 0 || !buckets_) return;  // every bucket is already empty
    // A larger count means the list is incomplete or, after a resize, out of date, so all buckets
    // are swept. A grown array is kept.
    if (touched <= kTouchedMost) {
        for (int i = 0; i < touched; ++i) emptyBucket(touched_[i]);
    } else {
        for (int i = 0; i < bucketCount_; ++i) emptyBucket(i);
    }
    count_ = 0;
}

HashMapIterator HashMap::iterator() const { return HashMapIterator(this); }

// Starts before the first bucket, so next must be called before getKey or getData.
HashMapIterator::HashMapIterator(const HashMap *map) : map_(map), bucket_(-1), entry_(nullptr) {}

HashMapIterator::~HashMapIterator() {}

bool HashMapIterator::hasNext() const {
    if (bucket_ >= map_->bucketCount_ || !map_->buckets_) return false;
    if (entry_ && entry_->next) return true;
    for (int i = bucket_ + 1; i < map_->bucketCount_; ++i) {
        if (map_->buckets_[i]) return true;
    }
    return false;
}

void HashMapIterator::next() {
    if (entry_ && entry_->next) {
        entry_ = entry_->next;
        return;
    }
    if (map_->buckets_) {
        for (int i = bucket_ + 1; i < map_->bucketCount_; ++i) {
            if (map_->buckets_[i]) {
                bucket_ = i;
                entry_ = map_->buckets_[i];
                return;
            }
        }
    }
    // Marks the end: hasNext is false from now on, and with entry_ null getKey and getData must
    // not be called.
    bucket_ = map_->bucketCount_;
    entry_ = nullptr;
}

const char *HashMapIterator::getKey() const { return entry_->key; }

void *HashMapIterator::getData() const { return entry_->value; }
