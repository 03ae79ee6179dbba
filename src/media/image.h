// The image record: allocation, copies, exchange, and the small palette and row helpers that the
// media and format layers share. A Qimg's pixel block is a registered block held in its data
// field; Image is the owner that frees it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "foundation/misc.h"
#include "kiv.h"

namespace kiv {

// Bytes per pixel of a depth: 1, 2, 2, 3, 4.
constexpr int32_t BytesPerPixel(int32_t bpp) { return static_cast<int32_t>((int64_t{bpp} + 7) / 8); }
// The depths that images take: 8, 15, 16, 24 and 32 bits per pixel.
constexpr bool ImgDepthSupported(int32_t bpp) { return bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32; }

// Gives img a pixel block for width x height at bpp and sets its geometry; a registered block is
// resized and keeps its leading bytes, the palette stays. A width or height below 1 is (4, 1), and
// pixels beyond 31 bits of size (5, 5); on failure the image is left as it was. A data pointer that
// is not a registered block (caller memory) is dropped, never resized or freed.
void _imgalloc_(Qimg& img, int32_t width, int32_t height, int32_t bpp, int32_t id, std::string_view name);
void ImgZero(Qimg& img);
void ImgFree(Qimg& img);
bool ImgIsAllocated(const Qimg& img);
void ImgSetDims(Qimg& img, int32_t width, int32_t height, int32_t bpp);
void ImgCopyInfo(const Qimg& src, Qimg& dst);
void ImgCopyPalette(const Qimg& src, Qimg& dst);
// A source whose pixels do not cover its geometry is (4, 1).
void ImgCopyData(const Qimg& src, Qimg& dst);
void ImgCopy(const Qimg& src, Qimg& dst);
// Exchanges two images that both hold registered blocks; (5, 2) otherwise.
void ImgXchg(Qimg& a, Qimg& b);

// One row of pixels (no padding between rows).
inline std::span<uint8_t> ImgRow(const Qimg& img, int32_t y) {
    const auto stride = static_cast<size_t>(img.width) * static_cast<size_t>(img.bypp);
    return {img.data + static_cast<size_t>(y) * stride, stride};
}

// The pixels of an image that holds a block of the size its geometry needs; 0 for any other.
inline int64_t ImgPixelCount(const Qimg& img) {
    if (img.data == nullptr || img.width < 1 || img.height < 1 || img.bypp < 1) return 0;
    const int64_t pixels = int64_t{img.width} * img.height;
    const std::optional<int64_t> bytes = CheckedProduct({pixels, img.bypp});
    return bytes && *bytes <= img.size ? pixels : 0;
}

void SetGrayPalette(uint8_t* pal);
void SetInvGrayPalette(uint8_t* pal);
// The channels of a colour value 0x00BBGGRR.
void SplitRGB(uint32_t colour, int32_t& r, int32_t& g, int32_t& b);
// Row converters to blue, green, red bytes; each channel is widened by a left shift.
void Conv15To24(int64_t count, uint8_t* dst, const uint8_t* src);
void Conv16To24(int64_t count, uint8_t* dst, const uint8_t* src);
void Conv32To24(int64_t count, uint8_t* dst, const uint8_t* src);

// Owns one image and frees its pixels when it goes.
class Image {
public:
    Image() : img_{} {}
    ~Image() { ImgFree(img_); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept : img_(other.img_) { ImgZero(other.img_); }
    Image& operator=(Image&& other) noexcept {
        if (this != &other) {
            ImgFree(img_);
            img_ = other.img_;
            ImgZero(other.img_);
        }
        return *this;
    }

    Qimg& operator*() { return img_; }
    const Qimg& operator*() const { return img_; }
    Qimg* operator->() { return &img_; }
    const Qimg* operator->() const { return &img_; }
    Qimg& get() { return img_; }
    const Qimg& get() const { return img_; }

private:
    Qimg img_;
};

// Gives dst the image that result holds, freeing what dst held before; result is left empty.
// Routines that write into a caller's image build the result apart and end with this.
inline void ImgReplace(Qimg& dst, Image& result) {
    if (&dst == &*result) return;
    ImgFree(dst);
    dst = *result;
    ImgZero(*result);
}

}  // namespace kiv
