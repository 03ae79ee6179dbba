/*
 * Decodes one image's LZW codes on demand, so that a caller can take the indices row by row. Read
 * asks for a code whenever the pending string is used up, and Expand makes that code the next
 * pending string while adding a table entry. Bits, table and pending string persist between calls
 * until the data ends or a code is bad.
 */
#include "formats/still/gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace kiv {

GifLzw::GifLzw(std::span<const uint8_t> data, int32_t minCodeSize) : data_(data), minCodeSize_(minCodeSize) {
    if (minCodeSize < 1 || minCodeSize > kMaxMinCodeSize) {
        failed_ = true;
        ended_ = true;
        return;
    }
    clearCode_ = 1 << minCodeSize;
    endCode_ = clearCode_ + 1;
    for (int32_t i = 0; i < clearCode_; ++i) {
        prefix_[i] = 0;
        suffix_[i] = static_cast<uint8_t>(i);
        length_[i] = 1;
    }
    Reset();
}

void GifLzw::Reset() {
    // Old entries stay in the arrays; moving nextFree_ back is enough, since Expand rejects codes
    // above it.
    nextFree_ = clearCode_ + 2;
    width_ = minCodeSize_ + 1;
    previous_ = -1;
}

// Codes are packed least significant bit first; -1 at the end of the data.
int32_t GifLzw::NextCode() {
    // At most 11 bits are left when a byte is added, so the buffer never exceeds 19.
    while (bitCount_ < width_) {
        if (bytePos_ >= data_.size()) return -1;
        bitBuffer_ |= static_cast<uint32_t>(data_[bytePos_++]) << bitCount_;
        bitCount_ += 8;
    }
    const auto code = static_cast<int32_t>(bitBuffer_ & ((1U << width_) - 1));
    bitBuffer_ >>= width_;
    bitCount_ -= width_;
    return code;
}

bool GifLzw::Expand(int32_t code) {
    int32_t last = code;
    int32_t extra = 0;
    if (code == nextFree_) {
        // Not yet in the table: the previous string and its own first index.
        if (previous_ < 0 || nextFree_ >= kMaxCodes) return false;
        last = previous_;
        extra = 1;
    } else if (code > nextFree_ || (code >= clearCode_ && code < clearCode_ + 2)) {
        return false;
    }
    const int32_t length = length_[last];
    // The prefix chain gives the string from its last index to its first, hence the backward fill.
    for (int32_t i = length - 1, c = last; i >= 0; --i, c = prefix_[c]) pending_[i] = suffix_[c];
    if (extra != 0) pending_[length] = pending_[0];
    pendingLength_ = length + extra;
    pendingPos_ = 0;
    if (previous_ >= 0 && nextFree_ < kMaxCodes) {
        prefix_[nextFree_] = static_cast<uint16_t>(previous_);
        suffix_[nextFree_] = pending_[0];
        length_[nextFree_] = static_cast<uint16_t>(length_[previous_] + 1);
        ++nextFree_;
        // With minimum code size 2, codes start at 3 bits and entries at 6; storing entry 7 makes
        // nextFree_ 8 and the width 4.
        if (nextFree_ == 1 << width_ && width_ < kMaxBits) ++width_;
    }
    previous_ = code;
    return true;
}

size_t GifLzw::Read(std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        if (pendingPos_ < pendingLength_) {
            const size_t count = std::min(out.size() - done, static_cast<size_t>(pendingLength_ - pendingPos_));
            std::memcpy(out.data() + done, pending_.data() + pendingPos_, count);
            done += count;
            pendingPos_ += static_cast<int32_t>(count);
            continue;
        }
        if (ended_) break;
        const int32_t code = NextCode();
        if (code < 0 || code == endCode_) {
            ended_ = true;
        } else if (code == clearCode_) {
            Reset();
        } else if (!Expand(code)) {
            failed_ = true;
            ended_ = true;
        }
    }
    return done;
}

}  // namespace kiv
