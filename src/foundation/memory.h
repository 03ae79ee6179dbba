// The block table: every buffer and record that the library allocates is registered here with
// its size and a description, so that the trace can report at unload what was never freed.
//
// Blocks are held by owners (Buffer, Owned, or a record's field that its own owner frees), and
// owners free them: a routine that fails releases its blocks as the exception unwinds it.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kiv {

inline constexpr int32_t kMaxBlocks = 10240;

enum class MemKind : int32_t {
    Change = 0,  // resize the block that the variable holds, or a new one when it holds none
    String = 1,  // a text buffer ("S")
    New = 2,     // always a new block
};

// Allocates (or resizes) the block that p holds. The size grows by 5 % and to a multiple of 4.
// A size that is not positive or does not fit 31 bits is (5, 5); the content is not cleared. A
// failure always leaves the caller, also outside every frame, where the error is recorded and
// then thrown as EMon; only while errors are locked does the call return with p unchanged.
int32_t _memalloc_(void*& p, int64_t size, int32_t id, std::string_view name, MemKind kind);
// Frees a registered block and sets p to nullptr; an unregistered value is left alone.
void MemFree(void*& p) noexcept;
bool MemIsAllocated(const void* p) noexcept;
// The registered size of a block, 0 when it is not registered.
int64_t MemSize(const void* p) noexcept;
// Exchanges what the table knows of two registered blocks (block and size); (5, 2) when either
// is not registered.
void MemXchg(void*& a, void*& b);
int32_t MemCount() noexcept;

// For the failure tests, not exported: the allocation after the next `count` fails once, as on a
// machine without free memory; a negative count lets every allocation through. Returns what was
// left of the previous count: negative when its allocation has failed or none was set.
int64_t MemFailAfter(int64_t count) noexcept;

// For the tests, not exported: the largest size asked for since the last call, so that a test
// sees whether a reader allocated before it refused.
int64_t MemLargestAsked() noexcept;

// The block table's part of the report at unload: blocks still registered, each freed.
std::string MemLeakReport();

// Typed forms for a count of elements; the byte size is computed without overflow.
template <class T>
int32_t MemAlloc(T*& p, int64_t count, int32_t id, std::string_view name, MemKind kind = MemKind::Change) {
    static_assert(std::is_trivially_copyable_v<T>, "blocks hold plain bytes");
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / static_cast<int64_t>(sizeof(T));
    const int64_t bytes =
        count > kLimit ? std::numeric_limits<int64_t>::max() : count * static_cast<int64_t>(sizeof(T));
    void* block = p;
    const int32_t result = _memalloc_(block, bytes, id, name, kind);
    p = static_cast<T*>(block);
    return result;
}

template <class T>
void MemFree(T*& p) noexcept {
    void* block = const_cast<std::remove_const_t<T>*>(p);
    MemFree(block);
    p = static_cast<T*>(block);
}

// Owns an array of plain elements in one registered block.
template <class T>
class Buffer {
    static_assert(std::is_trivially_copyable_v<T>, "blocks hold plain bytes");

public:
    Buffer() = default;
    Buffer(int64_t count, int32_t id, std::string_view name) { Allocate(count, id, name); }
    ~Buffer() { MemFree(data_); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    Buffer(Buffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), count_(std::exchange(other.count_, 0)) {}
    Buffer& operator=(Buffer&& other) noexcept {
        if (this != &other) {
            MemFree(data_);
            data_ = std::exchange(other.data_, nullptr);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }

    // Resizes the block (keeping its leading content) or allocates a first one.
    void Allocate(int64_t count, int32_t id, std::string_view name) {
        MemAlloc(data_, count, id, name, MemKind::Change);
        count_ = count;
    }
    // Allocates when the block is smaller than count; never shrinks.
    void Reserve(int64_t count, int32_t id, std::string_view name) {
        if (count > count_ || data_ == nullptr) Allocate(count, id, name);
    }
    void Free() noexcept {
        MemFree(data_);
        count_ = 0;
    }
    void Zero() noexcept {
        if (data_ != nullptr) std::memset(data_, 0, static_cast<size_t>(count_) * sizeof(T));
    }
    // Hands the block to another owner, which frees it with MemFree.
    T* Release() noexcept {
        count_ = 0;
        return std::exchange(data_, nullptr);
    }

    T* data() const noexcept { return data_; }
    int64_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    std::span<T> span() const noexcept { return {data_, static_cast<size_t>(count_)}; }
    T& operator[](int64_t i) const noexcept { return data_[i]; }

private:
    T* data_ = nullptr;
    int64_t count_ = 0;
};

// A record of any type in a registered block; Owned<T> frees it.
struct MemDeleter {
    template <class T>
    void operator()(T* p) const noexcept {
        p->~T();
        void* block = p;
        MemFree(block);
    }
};

template <class T>
using Owned = std::unique_ptr<T, MemDeleter>;

template <class T, class... Args>
Owned<T> MemNew(int32_t id, std::string_view name, Args&&... args) {
    void* block = nullptr;
    _memalloc_(block, static_cast<int64_t>(sizeof(T)), id, name, MemKind::New);
    try {
        return Owned<T>(new (block) T(std::forward<Args>(args)...));
    } catch (...) {
        MemFree(block);
        throw;
    }
}

}  // namespace kiv
