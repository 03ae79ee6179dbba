/*
 * Bounds-checks reads and grows the write buffer: the reader's typed reads go through Take and the
 * writer's appends through Grow, and both move the position on and hand back a raw pointer.
 */
#include "foundation/bytes.h"

#include <algorithm>

#include "foundation/errors.h"

namespace kiv {

void ByteReader::Seek(size_t pos) {
    if (pos > data_.size()) {
        pos_ = data_.size();
        SetError(onShort_.group, onShort_.code);
        throw EMon(ErrorToText(onShort_.group, onShort_.code));
    }
    pos_ = pos;
}

const uint8_t* ByteReader::Take(size_t count) {
    // Comparing with what remains, rather than adding count to pos_, keeps a huge count from
    // wrapping round and passing the test.
    if (count <= Remaining()) {
        const uint8_t* p = data_.data() + pos_;
        pos_ += count;
        return p;
    }
    pos_ = data_.size();
    SetError(onShort_.group, onShort_.code);
    throw EMon(ErrorToText(onShort_.group, onShort_.code));  // no frame of this export carries it
}

uint8_t* ByteWriter::Grow(size_t count) {
    const size_t needed = size_ + count;
    // A full block of 300 bytes asked for one more gets max(301, 856) = 856, so runs of small
    // appends seldom allocate.
    if (needed > static_cast<size_t>(buffer_.size()))
        buffer_.Allocate(static_cast<int64_t>(std::max(needed, static_cast<size_t>(buffer_.size()) * 2 + 256)), id_,
                         name_);
    uint8_t* p = buffer_.data() + size_;
    size_ = needed;
    return p;
}

void ByteWriter::PatchU16LE(size_t pos, uint16_t v) {
    uint8_t* p = buffer_.data() + pos;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void ByteWriter::PatchU32LE(size_t pos, uint32_t v) {
    uint8_t* p = buffer_.data() + pos;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void ByteWriter::PatchU32BE(size_t pos, uint32_t v) {
    uint8_t* p = buffer_.data() + pos;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace kiv
