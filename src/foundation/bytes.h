// The one bounds-checked byte reader and the one byte writer that every codec uses. A read past
// the end raises the error pair that the reader was made with, so a short or hostile file fails
// with its format's error and never reads outside its buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "foundation/error_codes.h"
#include "foundation/memory.h"

namespace kiv {

struct ErrorPair {
    int32_t group = 0;
    int32_t code = 0;
    template <ErrorEnum E>
    constexpr ErrorPair(E e)  // NOLINT(google-explicit-constructor)
        : group(GroupOf<E>::value), code(static_cast<int32_t>(e)) {}
    constexpr ErrorPair(int32_t g, int32_t c) : group(g), code(c) {}
};

class ByteReader {
public:
    ByteReader(std::span<const uint8_t> data, ErrorPair onShort) : data_(data), onShort_(onShort) {}

    size_t Pos() const { return pos_; }
    size_t Size() const { return data_.size(); }
    size_t Remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    void Seek(size_t pos);
    void Skip(size_t count) { Take(count); }

    uint8_t U8() { return *Take(1); }
    uint16_t U16LE() {
        const uint8_t* p = Take(2);
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    uint16_t U16BE() {
        const uint8_t* p = Take(2);
        return static_cast<uint16_t>(p[0] << 8 | p[1]);
    }
    uint32_t U32LE() {
        const uint8_t* p = Take(4);
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
    uint32_t U32BE() {
        const uint8_t* p = Take(4);
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
    }
    int16_t I16LE() { return static_cast<int16_t>(U16LE()); }
    int16_t I16BE() { return static_cast<int16_t>(U16BE()); }
    int32_t I32LE() { return static_cast<int32_t>(U32LE()); }
    int32_t I32BE() { return static_cast<int32_t>(U32BE()); }
    // The next count bytes, which stay in the reader's buffer.
    std::span<const uint8_t> Bytes(size_t count) { return {Take(count), count}; }
    void Copy(std::span<uint8_t> out) { std::memcpy(out.data(), Take(out.size()), out.size()); }

private:
    // The next count bytes; past the end the reader's error is raised, also outside every frame.
    const uint8_t* Take(size_t count);

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    ErrorPair onShort_;
};

// Appends bytes to a registered block that grows as needed.
class ByteWriter {
public:
    ByteWriter(int32_t id, std::string_view name) : id_(id), name_(name) {}

    void U8(uint8_t v) { *Grow(1) = v; }
    void U16LE(uint16_t v) {
        uint8_t* p = Grow(2);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
    void U16BE(uint16_t v) {
        uint8_t* p = Grow(2);
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    }
    void U32LE(uint32_t v) {
        uint8_t* p = Grow(4);
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void U32BE(uint32_t v) {
        uint8_t* p = Grow(4);
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    void Bytes(std::span<const uint8_t> bytes) {
        if (!bytes.empty()) std::memcpy(Grow(bytes.size()), bytes.data(), bytes.size());
    }
    void Fill(size_t count, uint8_t value) {
        if (count != 0) std::memset(Grow(count), value, count);
    }
    // Overwrites bytes already written, at a position below Size().
    void PatchU8(size_t pos, uint8_t v) { buffer_[static_cast<int64_t>(pos)] = v; }
    void PatchU16LE(size_t pos, uint16_t v);
    void PatchU32LE(size_t pos, uint32_t v);
    void PatchU32BE(size_t pos, uint32_t v);
    void Clear() { size_ = 0; }

    size_t Size() const { return size_; }
    std::span<const uint8_t> Data() const { return {buffer_.data(), size_}; }

private:
    uint8_t* Grow(size_t count);

    Buffer<uint8_t> buffer_;
    size_t size_ = 0;
    int32_t id_;
    std::string_view name_;
};

}  // namespace kiv
