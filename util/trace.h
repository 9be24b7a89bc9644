// The one trace prologue of the system.
//
// A traced function opens with TRACE_FUNCTION("Class::method"): that gives it
// its static anchor, reads the level (the cached one while the unit's stamp
// is unchanged, else TRACE_Sync), and emits the entry event under TRACE_FLOW.
// TRACE_RETURN(v) emits the exit event with the result (a pointer too); a
// function without a result gets its exit event when the scope ends.
// Messages test the level read at entry.
#ifndef ZUN_UTIL_TRACE_H
#define ZUN_UTIL_TRACE_H

#include <stdint.h>

#include <type_traits>

#include "util/framework.h"

#ifndef ZUN_TRACE_COMPONENT
#define ZUN_TRACE_COMPONENT "zun"
#endif
#ifndef ZUN_TRACE_VERSION
#define ZUN_TRACE_VERSION "1.0"
#endif

// The source unit's trace block: one per translation unit.
[[maybe_unused]] static TraceUnit zun_trace_unit_ = {
    __BASE_FILE__, __DATE__, __TIME__, ZUN_TRACE_VERSION, ZUN_TRACE_COMPONENT, 1};

namespace ztrace {

// A text for a "%s" conversion: never null.
inline const char *traceText(const char *s) { return s ? s : "<null>"; }

// The anchor's level: the cached one while the unit's stamp is unchanged.
// The check takes no lock: the framework publishes the level before the
// stamp it belongs to.
inline int levelOf(TraceAnchor *anchor) {
    int stamp = __atomic_load_n(anchor->unitStamp, __ATOMIC_ACQUIRE);
    if (__atomic_load_n(&anchor->cachedStamp, __ATOMIC_ACQUIRE) == stamp)
        return __atomic_load_n(&anchor->cachedLevel, __ATOMIC_RELAXED);
    return TRACE_Sync(anchor);
}

class TraceScope {
public:
    TraceScope(TraceAnchor *anchor, int line) : anchor_(anchor), level_(levelOf(anchor)) {
        if (level_ & TRACE_FLOW) {
            TRACE_Event(anchor, line, TRACE_EVENT_ENTRY);
            entered_ = true;
        }
    }
    ~TraceScope() {
        if (entered_ && !exited_)
            TRACE_Event(anchor_, anchor_->firstLine, TRACE_EVENT_EXIT);
    }
    TraceScope(const TraceScope &) = delete;
    TraceScope &operator=(const TraceScope &) = delete;

    bool on(int bits) const { return (level_ & bits) != 0; }
    int level() const { return level_; }

    template <typename T>
    T exitWith(T value, int line) {
        if (entered_ && !exited_) {
            TRACE_Event(anchor_, line, TRACE_EVENT_EXIT_VALUE, asTraceValue(value));
            exited_ = true;
        }
        return value;
    }
    void exitVoid(int line) {
        if (entered_ && !exited_) {
            TRACE_Event(anchor_, line, TRACE_EVENT_EXIT);
            exited_ = true;
        }
    }

private:
    // Exit events carry a 32-bit value.  A pointer is a result too: its
    // whole value on a 32-bit target.  Where pointers are wider, the low
    // half, or the high half when the low one is zero, so that only a null
    // result reads as 0.
    template <typename T>
    static int32_t asTraceValue(T value) {
        if constexpr (std::is_null_pointer_v<T>) {
            return 0;
        } else if constexpr (std::is_pointer_v<T>) {
            uintptr_t address = reinterpret_cast<uintptr_t>(value);
            uint32_t low = static_cast<uint32_t>(address);
            if constexpr (sizeof address > sizeof low)
                if (low == 0) low = static_cast<uint32_t>(address >> (sizeof address * 4));
            return static_cast<int32_t>(low);
        } else {
            return static_cast<int32_t>(value);
        }
    }

    TraceAnchor *anchor_;
    int level_;
    bool entered_ = false;
    bool exited_ = false;
};

}  // namespace ztrace

// The level that the function of that name reads on entry, for code that
// may leave out calls of it that would trace nothing.
#define TRACE_LEVEL_OF(name)                                                       \
    ([]() {                                                                        \
        static TraceAnchor anchor = {&zun_trace_unit_, name, (int)sizeof(name) - 1, \
                                     __LINE__, &zun_trace_unit_.stamp, 0, 0};      \
        return ::ztrace::levelOf(&anchor);                                          \
    }())

#define TRACE_FUNCTION(name)                                                       \
    static TraceAnchor zun_trace_anchor_ = {&zun_trace_unit_, name,                 \
                                            (int)sizeof(name) - 1, __LINE__,        \
                                            &zun_trace_unit_.stamp, 0, 0};          \
    ::ztrace::TraceScope zun_trace_(&zun_trace_anchor_, __LINE__)

namespace ztrace {

// What a helper needs to trace under its caller's anchor, at the level the
// caller read on entry: it then writes the caller's lines without entry and
// exit events of its own.
struct TraceHandle {
    TraceAnchor *anchor;
    const TraceScope *scope;
};

}  // namespace ztrace

// In a function that opened TRACE_FUNCTION: the handle to give its helpers.
#define TRACE_HANDLE() (::ztrace::TraceHandle{&zun_trace_anchor_, &zun_trace_})

// At the top of a helper: its TRACE_*_MSG lines go out under the handle.
#define TRACE_UNDER(handle)                                                \
    [[maybe_unused]] TraceAnchor &zun_trace_anchor_ = *(handle).anchor;   \
    [[maybe_unused]] const ::ztrace::TraceScope &zun_trace_ = *(handle).scope

#define TRACE_RETURN(value) return zun_trace_.exitWith((value), __LINE__)
#define TRACE_RETURN_VOID()               \
    do {                                  \
        zun_trace_.exitVoid(__LINE__);    \
        return;                           \
    } while (0)

// True when the level read at entry has any of the bits.
#define TRACE_ON(bits) (zun_trace_.on(bits))

#define TRACE_DETAIL_MSG(...)                                               \
    do {                                                                    \
        if (zun_trace_.on(TRACE_DETAIL))                                    \
            TRACE_Printf(&zun_trace_anchor_, __LINE__, __VA_ARGS__);        \
    } while (0)
#define TRACE_ERROR_MSG(...)                                                \
    do {                                                                    \
        if (zun_trace_.on(TRACE_ERROR))                                     \
            TRACE_Printf(&zun_trace_anchor_, __LINE__, __VA_ARGS__);        \
    } while (0)
// Written whatever the level.
#define TRACE_MSG(...) TRACE_Printf(&zun_trace_anchor_, __LINE__, __VA_ARGS__)
#define TRACE_DUMP_DETAIL(data, count, ...)                                         \
    do {                                                                            \
        if (zun_trace_.on(TRACE_DETAIL))                                            \
            TRACE_Dump(&zun_trace_anchor_, __LINE__, (data), (count), __VA_ARGS__); \
    } while (0)

#endif
