// Checks of the handles and pointers that a host passes. A refused argument makes the export do
// nothing: with the argument trace on it writes "  ERROR: " and the reason, and the last-error
// record reports (1000, 4, 1), also for the exports that otherwise leave the record alone.
#pragma once

#include "engine/handles.h"

namespace kiv {

// Records the refusal; always returns false.
bool Refuse(const char* reason);

// The record behind a live handle of the kind, or nullptr after refusing it.
template <class T>
T* Live(HandleKind kind, T* handle, const char* reason) {
    if (HandleLive(kind, handle)) return handle;
    Refuse(reason);
    return nullptr;
}

}  // namespace kiv
