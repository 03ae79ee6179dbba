/*
 * Registers each block from malloc in a table that is searched by address. _memalloc_ refuses a
 * request, resizes a registered block or adds a new one, and MemFree releases the block together
 * with its entry. A plain free would leave a stale entry behind, which the report would then free
 * again. At program end the Unload object writes out and releases what is left here and in the
 * file table.
 */
#include "foundation/memory.h"

#include <cstdlib>
#include <vector>

#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/trace.h"

namespace kiv {
namespace {

struct MemEntry {
    void* block;
    // The size after Grown, not the one asked for.
    int64_t size;
    std::string description;
};

struct BlockTable {
    std::vector<MemEntry> entries;
    // The most blocks registered at one time; it never goes down.
    int32_t peak = 0;
};

[[gnu::init_priority(101)]] BlockTable blocks;

int64_t allocationsBeforeFailure = -1;
int64_t largestAsked = 0;

// False once, when the failure tests have asked for it.
bool MemoryLeft() noexcept {
    if (allocationsBeforeFailure < 0) return true;
    // With a count of 2, two calls return true and leave 0; the third returns false and leaves -1,
    // which switches the test off again.
    return allocationsBeforeFailure-- != 0;
}

constexpr int32_t kAllocLocation = 219;
constexpr int64_t kMaxRequest = std::numeric_limits<int32_t>::max();

// Only the start address of a block matches, not a pointer into it.
MemEntry* Find(const void* p) noexcept {
    if (p == nullptr) return nullptr;
    for (MemEntry& entry : blocks.entries)
        if (entry.block == p) return &entry;
    return nullptr;
}

char Tag(MemKind kind) {
    switch (kind) {
        case MemKind::String: return 'S';
        case MemKind::New: return 'N';
        case MemKind::Change: return 'C';
    }
    return 'C';
}

// Gives for instance "N:" and the name, then ":" and the id; without a name, "Handle #" and the
// index stand in its place. The index is the position at that moment, and a later MemFree may move
// the entry.
std::string Describe(MemKind kind, std::string_view name, int32_t id, size_t index) {
    std::string text(1, Tag(kind));
    text += ':';
    if (name.empty())
        text += "Handle #" + NumToStr(static_cast<uint32_t>(index), 0);
    else
        text += name;
    return text + ":" + NumToStr(static_cast<uint32_t>(id), 100);
}

// The registered size: 5 % more than asked, rounded, then up to a multiple of 4.
int64_t Grown(int64_t size) {
    // For 10 bytes: 1100 / 100 = 11, then 14 / 4 * 4 = 12. A single byte becomes 4.
    const int64_t grown = (size * 105 + 50) / 100;
    return (grown + 3) / 4 * 4;
}

}  // namespace

int32_t _memalloc_(void*& p, int64_t size, int32_t id, std::string_view name, MemKind kind) {
    TraceEnter("Basic._memalloc_");
    // Recorded ahead of the range check, so refused sizes count as well.
    largestAsked = std::max(largestAsked, size);
    MemoryError error{};
    if (size <= 0 || size > kMaxRequest) {
        error = MemoryError::InvalidRequest;
    } else if (MemEntry* entry = kind == MemKind::New ? nullptr : Find(p)) {
        const int64_t bytes = Grown(size);
        // When realloc fails the old block stays valid and registered, and p still points to it.
        if (void* block = MemoryLeft() ? std::realloc(entry->block, static_cast<size_t>(bytes)) : nullptr) {
            const auto index = static_cast<size_t>(entry - blocks.entries.data());
            *entry = MemEntry{block, bytes, Describe(kind, name, id, index)};
            p = block;
        } else {
            error = MemoryError::ReallocationFault;
        }
    } else if (blocks.entries.size() >= kMaxBlocks) {
        // Only new blocks meet this limit; with a full table a resize still works.
        error = MemoryError::FatalManagerError;
    } else {
        const int64_t bytes = Grown(size);
        if (void* block = MemoryLeft() ? std::malloc(static_cast<size_t>(bytes)) : nullptr) {
            blocks.entries.push_back(MemEntry{block, bytes, Describe(kind, name, id, blocks.entries.size())});
            blocks.peak = std::max(blocks.peak, MemCount());
            p = block;
        } else {
            error = MemoryError::AllocationFault;
        }
    }
    if (error != MemoryError{}) {
        SetError(error, kAllocLocation);
        // Outside every frame of an export the error is recorded, not raised; no caller can go
        // on without its block.
        if (!ErrLocked()) throw EMon(ErrorToText(group::kMemory, static_cast<int32_t>(error)));
    }
    TraceLeave();
    return static_cast<int32_t>(error);
}

void MemFree(void*& p) noexcept {
    MemEntry* entry = Find(p);
    if (entry == nullptr) return;
    std::free(entry->block);
    *entry = std::move(blocks.entries.back());
    blocks.entries.pop_back();
    // Makes a second call with the same variable harmless.
    p = nullptr;
}

bool MemIsAllocated(const void* p) noexcept { return Find(p) != nullptr; }

int64_t MemSize(const void* p) noexcept {
    const MemEntry* entry = Find(p);
    return entry == nullptr ? 0 : entry->size;
}

void MemXchg(void*& a, void*& b) {
    Monitored("Basic.MemXchg", [&] {
        MemEntry* first = Find(a);
        MemEntry* second = Find(b);
        if (first == nullptr || second == nullptr) {
            SetError(MemoryError::ManagerFault, 262);
            return;
        }
        // a and b keep their values. Only the descriptions stay behind, so each block is
        // afterwards listed under the other's.
        std::swap(first->block, second->block);
        std::swap(first->size, second->size);
    });
}

int64_t MemFailAfter(int64_t count) noexcept { return std::exchange(allocationsBeforeFailure, count); }

int64_t MemLargestAsked() noexcept { return std::exchange(largestAsked, 0); }

int32_t MemCount() noexcept { return static_cast<int32_t>(blocks.entries.size()); }

std::string MemLeakReport() {
    if (blocks.entries.empty()) return {};
    std::string text = "Max. allocated memory handles: " + NumToStr(static_cast<uint32_t>(blocks.peak), 100) +
                       "\nMemory handles not freed:\n";
    while (!blocks.entries.empty()) {
        const MemEntry& entry = blocks.entries.back();
        text += "  " + entry.description + ":" + NumToStr(static_cast<uint64_t>(entry.size), 100) + " bytes\n";
        // A copy, because MemFree clears its argument and ends the life of entry.
        void* block = entry.block;
        MemFree(block);
    }
    return text;
}

// The report at unload. Every other unit's state is released before this runs, so what it lists
// was never freed.
struct Unload {
    Unload() = default;
    Unload(const Unload&) = delete;
    Unload& operator=(const Unload&) = delete;
    ~Unload() {
        std::string text = MemLeakReport();
        text += FileLeakReport();
        if (!text.empty()) LogText(text);
        MonitoringReport();
    }
};

// Built after both tables (101) and so destroyed before them, while they can still be read.
[[gnu::init_priority(102)]] Unload unload;

}  // namespace kiv
