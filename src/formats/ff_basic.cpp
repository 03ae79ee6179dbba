/*
 * Prepares images for the writers and does small conversions of codes and counts. FFInit looks up
 * the accepted depth with FFGetBpp, pads and converts into the record's own copy where needed, and
 * leaves image_ pointing either at that copy or at the caller's image. FFDone releases the copy,
 * and FFInit calls it first, so one record can serve many frames in turn.
 */
#include "formats/ff_basic.h"

#include <array>
#include <cstring>
#include <limits>

#include "formats/ff_info.h"
#include "foundation/errors.h"
#include "media/depth.h"
#include "media/geometry.h"

namespace kiv {
namespace {

// For each writer: the depth it takes for an input of 8, 15, 16, 24 and 32 bits per pixel, and
// for any other depth. 0: the format takes no images.
struct BppRow {
    int32_t id;
    std::array<int32_t, 6> bpp;
};

// The column comes from DepthColumn. Where a depth is not accepted, the row often names a wider
// one: BMP keeps 15 bits but takes 16 as 24.
constexpr std::array<BppRow, 17> kFormatBppTable{{
    {format_id::kAvi, {8, 15, 24, 24, 32, 24}},
    {format_id::kBmp, {8, 15, 24, 24, 32, 24}},
    {format_id::kFlic, {8, 8, 8, 8, 8, 8}},
    {format_id::kHav, {8, 16, 16, 24, 24, 24}},
    {format_id::kJpeg, {24, 24, 24, 24, 24, 24}},
    {format_id::kPcx, {8, 24, 24, 24, 24, 24}},
    {format_id::kPng, {8, 24, 24, 24, 32, 24}},
    {format_id::kTga, {8, 15, 24, 24, 32, 24}},
    {format_id::kMpeg, {24, 24, 24, 24, 24, 24}},
    {format_id::kWav, {0, 0, 0, 0, 0, 0}},
    {format_id::kSgi, {24, 24, 24, 24, 32, 24}},
    {format_id::kSun, {8, 24, 24, 24, 32, 24}},
    {format_id::kPnm, {24, 24, 24, 24, 24, 24}},
    {format_id::kTiff, {8, 24, 24, 24, 32, 24}},
    {format_id::kXpm, {24, 24, 24, 24, 24, 24}},
    {format_id::kMpegAudio, {0, 0, 0, 0, 0, 0}},
    {format_id::kOgg, {0, 0, 0, 0, 0, 0}},
}};

constexpr int64_t kMaxInt = std::numeric_limits<int32_t>::max();

// Computed in 64 bits so that a value near the 32-bit limit does not overflow before FFInit
// compares it. 17 with a block of 16 gives 32 / 16 * 16 = 32.
int64_t RoundUp(int32_t value, int32_t block) { return (int64_t{value} + block - 1) / block * block; }

}  // namespace

int32_t FFGetBpp(int32_t formatId, int32_t inputBpp) {
    for (const BppRow& row : kFormatBppTable)
        if (row.id == formatId) return row.bpp[DepthColumn(inputBpp)];
    return K_AUTO;
}

// img must not be the record's own copy, which is freed before img is looked at. When neither
// padding nor conversion is needed, the record only borrows img, which must then outlive its use.
void FFInit(int32_t formatId, FFWriteInfo& info, const Qimg& img, int32_t block) {
    Monitored("FFBasic.FFInit", [&] {
        ClearError();
        FFDone(info);
        if (!ImgIsAllocated(img)) SetError(FormatError::Init);
        const int32_t accepted = FFGetBpp(formatId, img.bpp);
        if (accepted == K_AUTO || accepted == 0) SetError(FormatError::Init);
        // Keeps the remainders below from dividing by zero.
        if (block < 1) block = 1;
        const Qimg* work = &img;
        if (img.width % block != 0 || img.height % block != 0) {
            const int64_t width = RoundUp(img.width, block);
            const int64_t height = RoundUp(img.height, block);
            if (width > kMaxInt || height > kMaxInt) SetError(MemoryError::InvalidRequest);
            // The padded copy keeps the input's depth; conversion comes second. A 30 x 20 image of
            // 8 bits for JPEG with a block of 16 becomes 32 x 32 at 8 bits, then 24 bits.
            _imgalloc_(*info.temp_, static_cast<int32_t>(width), static_cast<int32_t>(height), img.bpp, 101,
                       "FFBasic.FFInit.ffi.temp_img");
            std::memset(info.temp_->data, 0, static_cast<size_t>(info.temp_->size));
            ImgInsert(img, *info.temp_, 0, 0);
            work = &*info.temp_;
        }
        if (work->bpp != accepted) {
            // After padding, work is the temporary image itself, so source and destination are
            // then the same object.
            ImgConvBpp(*work, *info.temp_, accepted);
            work = &*info.temp_;
        }
        info.image_ = work;
        ClearError();
    });
}

void FFDone(FFWriteInfo& info) {
    ImgFree(*info.temp_);
    // image_ may point at the copy just freed, so it is cleared with it; image() needs a new
    // FFInit first.
    info.image_ = nullptr;
}

std::string FFFourCCToStr(uint32_t fourCC) {
    // Shifts rather than a memory copy make the result independent of the machine's byte order.
    std::string text(4, '\0');
    for (size_t i = 0; i < 4; ++i) text[i] = static_cast<char>((fourCC >> (8 * i)) & 0xFF);
    return text;
}

double FFCalcSeconds(int32_t count, double rate) { return count > 0 && rate > 0 ? count / rate : 0.0; }

int32_t FFCalcCount(double a, double b) {
    // Written as a negation so that a NaN also gives 0.
    if (!(a > 0 && b > 0)) return 0;
    const double product = a * b;
    // Converting a double beyond the 32-bit range is undefined, hence the limit first. 2.5 x 29.97
    // = 74.925 gives 74.
    return product >= static_cast<double>(kMaxInt) ? static_cast<int32_t>(kMaxInt) : static_cast<int32_t>(product);
}

}  // namespace kiv
