/*
 * Tracks, for each kind, one set of live addresses and one of lent addresses, and answers
 * membership by comparing addresses without following them. ScopedHandle enters an address in both
 * sets and takes it out again when it ends.
 */
#include "engine/handles.h"

#include <array>
#include <cstddef>
#include <unordered_set>

namespace kiv {

namespace {

// Conversion has to stay the last enumerator, because both tables take their size from it.
constexpr std::size_t kKinds = static_cast<std::size_t>(HandleKind::Conversion) + 1;

using Table = std::array<std::unordered_set<const void*>, kKinds>;

std::unordered_set<const void*>& Live(HandleKind kind) {
    static Table live;
    return live[static_cast<std::size_t>(kind)];
}

std::unordered_set<const void*>& Lent(HandleKind kind) {
    static Table lent;
    return lent[static_cast<std::size_t>(kind)];
}

}  // namespace

void HandleAdd(HandleKind kind, const void* handle) {
    if (handle != nullptr) Live(kind).insert(handle);
}

void HandleRemove(HandleKind kind, const void* handle) { Live(kind).erase(handle); }

bool HandleLive(HandleKind kind, const void* handle) { return handle != nullptr && Live(kind).contains(handle); }

bool HandleLent(HandleKind kind, const void* handle) { return handle != nullptr && Lent(kind).contains(handle); }

// An address that is already live is not added, so of nested scopes only the outermost removes it.
ScopedHandle::ScopedHandle(HandleKind kind, const void* handle)
    : kind_(kind), handle_(handle), added_(handle != nullptr && !HandleLive(kind, handle)) {
    if (!added_) return;
    HandleAdd(kind, handle);
    Lent(kind).insert(handle);
}

ScopedHandle::~ScopedHandle() {
    if (!added_) return;
    HandleRemove(kind_, handle_);
    Lent(kind_).erase(handle_);
}

}  // namespace kiv
