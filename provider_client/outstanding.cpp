// The outstanding-request table: request id copy -> OutstandingRequest,
// both owned by the table.  Every operation holds outstandingReqHashLock for
// that one operation only.
#include "provider_client/cp_internal.h"

namespace cplib {

namespace {

struct TableLock {
    TableLock() { BASE_GetLock(&outstandingReqHashLock); }
    ~TableLock() { BASE_ReleaseLock(&outstandingReqHashLock); }
};

}  // namespace

// Key and record are allocated before the lock is taken and released after it is dropped, so the
// lock covers just the lookup and the put.
bool outstandingAdd(const char *id, OutstandingKind kind, AGPTR *group) {
    char *key = zun_strdup(id);
    OutstandingRequest *record =
        static_cast<OutstandingRequest *>(zun_malloc(sizeof(OutstandingRequest)));
    if (key == nullptr || record == nullptr) {
        zun_free(key);
        zun_free(record);
        return false;
    }
    record->kind = kind;
    record->group = group;
    record->rowsLost = false;

    OutstandingRequest *displaced = nullptr;
    bool ok = false;
    {
        TableLock lock;
        // With no table, ok stays false and the caller gets the same answer as when memory ran
        // out.
        if (outstandingRequests != nullptr) {
            // An id already outstanding keeps its entry and stored key (put
            // does not take the new one); only the record changes.
            displaced = static_cast<OutstandingRequest *>(outstandingRequests->get(id));
            ok = outstandingRequests->put(key, record);
        }
    }
    // The table took neither piece, so both are still ours; a displaced record is still in the
    // table and must not be freed here.
    if (!ok) {
        zun_free(key);
        zun_free(record);
        return false;
    }
    // The entry kept its first key, so the new copy is surplus along with the old record.
    if (displaced != nullptr) {
        zun_free(key);
        zun_free(displaced);
    }
    return true;
}

// The record is copied under the lock, so the caller's copy outlives a later take of the id; the
// group it points to is still shared.
bool outstandingFind(const char *id, OutstandingRequest *found) {
    TableLock lock;
    if (outstandingRequests == nullptr) return false;
    OutstandingRequest *record = static_cast<OutstandingRequest *>(outstandingRequests->get(id));
    if (record == nullptr) return false;
    *found = *record;
    return true;
}

void outstandingMarkLost(const char *id) {
    TableLock lock;
    if (outstandingRequests == nullptr) return;
    OutstandingRequest *record = static_cast<OutstandingRequest *>(outstandingRequests->get(id));
    if (record != nullptr) record->rowsLost = true;
}

bool outstandingTake(const char *id) {
    const char *key = nullptr;
    void *record = nullptr;
    {
        TableLock lock;
        if (outstandingRequests != nullptr) record = outstandingRequests->remove(id, &key);
    }
    // The key handed back by remove tells whether there was an entry. Both pieces are then this
    // function's to free.
    if (key == nullptr) return false;
    zun_free(const_cast<char *>(key));
    zun_free(record);
    return true;
}

void outstandingDestroy() {
    TableLock lock;
    if (outstandingRequests == nullptr) return;
    outstandingRequests->foreach(hashMapFreeKeyData, nullptr);
    destroy(outstandingRequests);
    // Cleared while the lock is still held: later calls see null, so add, find and take return
    // false and mark does nothing.
    outstandingRequests = nullptr;
}

}  // namespace cplib
