#include "engine/handles.h"

#include <array>
#include <cstddef>
#include <unordered_set>

namespace kiv {

namespace {

constexpr std::size_t kKinds = static_cast<std::size_t>(HandleKind::Conversion) + 1;

std::unordered_set<const void*>& Live(HandleKind kind) {
    static std::array<std::unordered_set<const void*>, kKinds> live;
    return live[static_cast<std::size_t>(kind)];
}

}  // namespace

void HandleAdd(HandleKind kind, const void* handle) {
    if (handle != nullptr) Live(kind).insert(handle);
}

void HandleRemove(HandleKind kind, const void* handle) { Live(kind).erase(handle); }

bool HandleLive(HandleKind kind, const void* handle) { return handle != nullptr && Live(kind).contains(handle); }

ScopedHandle::ScopedHandle(HandleKind kind, const void* handle)
    : kind_(kind), handle_(handle), added_(handle != nullptr && !HandleLive(kind, handle)) {
    if (added_) HandleAdd(kind, handle);
}

ScopedHandle::~ScopedHandle() {
    if (added_) HandleRemove(kind_, handle_);
}

}  // namespace kiv
