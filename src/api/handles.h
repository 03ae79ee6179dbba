// Checks of the handles and pointers that a host passes. A refused argument makes the export do
// nothing: with the argument trace on it writes "  ERROR: " and the reason, and the last-error
// record reports (1000, 4, 1), also for the exports that otherwise leave the record alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/handles.h"
#include "foundation/memory.h"

namespace kiv {

inline constexpr const char* kNoImage = "image handle not allocated";
inline constexpr const char* kNoSound = "sound handle not allocated";
inline constexpr const char* kNoText = "text handle not allocated";
inline constexpr const char* kNoBitmap = "bitmap handle not allocated";
inline constexpr const char* kNoPointer = "pointer not given";

// Records the refusal; always returns false.
bool Refuse(const char* reason);
// Writes "  ERROR: " and the reason while the argument trace is on.
void TraceReason(const char* reason);

// True for a pointer that is given; a nil one is refused.
inline bool Given(const void* pointer) { return pointer != nullptr || Refuse(kNoPointer); }

// The record behind a live handle of the kind, or nullptr after refusing it.
template <class T>
T* Live(HandleKind kind, T* handle, const char* reason) {
    if (HandleLive(kind, handle)) return handle;
    Refuse(reason);
    return nullptr;
}

// For a handle whose nil value the export's contract allows: nil does nothing and only writes the
// reason to the argument trace; any other handle that is not live is refused.
template <class T>
T* LiveOrNil(HandleKind kind, T* handle, const char* reason) {
    if (handle != nullptr) return Live(kind, handle, reason);
    TraceReason(reason);
    return nullptr;
}

// A new record in a registered block, set up by init and added to the live handles of the kind.
template <class T, class Init>
T* NewHandle(HandleKind kind, int32_t id, std::string_view name, Init&& init) {
    Owned<T> record = MemNew<T>(id, name);
    init(*record);
    HandleAdd(kind, record.get());
    return record.release();
}

// The record behind a handle that is freed: no longer live, and held for its owner to free. Nil
// gives none, quietly; any other handle that is not live, or that a callback was lent, is refused.
template <class T>
Owned<T> TakeHandle(HandleKind kind, T* handle, const char* reason) {
    T* live = LiveOrNil(kind, handle, reason);
    if (live != nullptr && HandleLent(kind, live)) {
        Refuse("handle is lent to the callback");
        live = nullptr;
    }
    if (live != nullptr) HandleRemove(kind, live);
    return Owned<T>(live);
}

}  // namespace kiv
