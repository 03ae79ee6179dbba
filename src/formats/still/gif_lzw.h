// The variable-length LZW decoder of GIF image data. It turns the joined data sub-blocks of one
// image into colour indices and knows nothing of files or images.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kiv {

class GifLzw {
public:
    // data: the payload of the image's data sub-blocks, joined; minCodeSize: the byte before them.
    GifLzw(std::span<const uint8_t> data, int32_t minCodeSize);

    // Fills out with the next indices and returns how many were written; fewer than asked means
    // the data ended (end code, end of the bytes) or was invalid (see Failed).
    size_t Read(std::span<uint8_t> out);
    // A minimum code size outside 1 to 8, or a code that the table does not hold yet.
    bool Failed() const { return failed_; }

private:
    static constexpr int32_t kMaxCodes = 4096;
    static constexpr int32_t kMaxBits = 12;
    static constexpr int32_t kMaxMinCodeSize = 8;  // indices are bytes

    int32_t NextCode();
    void Reset();
    // Puts the string of a code into the pending buffer; false for a code not in the table.
    bool Expand(int32_t code);

    std::span<const uint8_t> data_;
    size_t bytePos_ = 0;
    uint32_t bitBuffer_ = 0;
    int32_t bitCount_ = 0;

    int32_t minCodeSize_;
    int32_t clearCode_ = 0;
    int32_t endCode_ = 0;
    int32_t nextFree_ = 0;
    int32_t width_ = 0;
    int32_t previous_ = -1;  // the code before, -1 after a clear
    bool ended_ = false;
    bool failed_ = false;

    std::array<uint16_t, kMaxCodes> prefix_{};
    std::array<uint8_t, kMaxCodes> suffix_{};
    std::array<uint16_t, kMaxCodes> length_{};
    // The string of the last code, of which the indices from pendingPos_ on are still to give.
    std::array<uint8_t, kMaxCodes> pending_{};
    int32_t pendingPos_ = 0;
    int32_t pendingLength_ = 0;
};

}  // namespace kiv
