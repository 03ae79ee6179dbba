// The frame of every operation that turns a source image into a destination image. A
// description says at which depth the operation works for each input depth, whether it may write
// over its source, whether an 8-bit image goes through its palette alone, and the ranges of its
// parameters. ImgInitEx prepares the working source (converted when needed) and destination
// (allocated, or a temporary that replaces the caller's record at the end); ImgDone carries over
// what the operation left alone and puts the result in place.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "kiv.h"
#include "media/image.h"

namespace kiv {

enum class ImgOp : int32_t {
    None = 0,
    Brightness = 3,
    Contrast = 5,
    Deinterlace = 6,
    EdgeEnhance = 8,
    FindEdges = 11,
    FlipH = 12,
    FlipV = 13,
    Gamma = 14,
    Saturation = 26,
    Sharpen = 27,
    Soften = 28,
    SwapRB = 30,
    WhiteBalance = 32,
    Sprite = 38,
    Resize = 39,
    Resample = 40,
    Crop = 41,
    Rotate = 42,
    Insert = 43,
    Remap = 44,
};

struct ImgOpParam {
    double min = 0.0, max = 0.0, neutral = 0.0;
};

inline constexpr int32_t kMaxOpParams = 16;

struct ImgOpInfo {
    ImgOp op = ImgOp::None;
    // Working depth for an input of 8, 15, 16, 24, 32 bits, and of any other depth.
    std::array<int32_t, 6> workBpp{};
    bool inPlace = false;     // may read and write the same record
    bool palMode = false;     // an 8-bit input is processed through its palette
    bool convDest = false;    // the destination is converted to the working depth first
    bool keepHigher = false;  // destination and source meet at the higher of their depths
    int32_t paramCount = 0;
    std::array<ImgOpParam, kMaxOpParams> params{};
};

// Every size is a count of bytes or pixels, in 64 bits.
struct ImgOpWork {
    bool palActive = false;              // the operation works on palettes; ImgDone copies the indices
    bool src8 = false;                   // the working source is 8-bit; ImgDone copies its palette
    bool exchange = false;               // ImgDone exchanges the caller's record with the temporary
    int64_t srcRow = 0, dstRow = 0;      // bytes per row
    int64_t srcBytes = 0, dstBytes = 0;  // bytes of pixels
    int64_t count = 0, dstCount = 0;     // pixels to process: width x height, or 256 palette entries
    int64_t srcPixels = 0, dstPixels = 0;
    int64_t srcLen = 0, dstLen = 0;  // bytes to process: the pixels', or 768 for a palette
    int32_t dstWidth = 0, dstHeight = 0;
    int32_t pixelBytes = 0;  // bytes per processed pixel: the source's, or 3 for a palette
    const Qimg* src = nullptr;
    Qimg* dst = nullptr;
    Qimg* result = nullptr;  // the caller's record that receives the result
    Image temp;              // a converted source, or the destination of an operation that cannot work in place
    const uint8_t* srcData = nullptr;
    uint8_t* dstData = nullptr;
};

void ImgInitInfo(ImgOpInfo& info);
// inBpp 8, 15, 16, 24 or 32 sets that slot, any other value but 0 the "other" slot; 0 sets all
// six, to workBpp or, when workBpp is 0, to each input's own depth (24 for the "other" slot).
void ImgInfoSetBpp(ImgOpInfo& info, int32_t inBpp, int32_t workBpp);
void ImgInfo(ImgOpInfo& info, ImgOp op);
int32_t ImgWorkBpp(const ImgOpInfo& info, int32_t inBpp);

// A source whose pixels do not cover its geometry is (4, 1).
void ImgInitEx(const ImgOpInfo& info, ImgOpWork& work, const Qimg& src, Qimg& dst, int32_t dstWidth, int32_t dstHeight);
void ImgDone(ImgOpWork& work);

// Runs body(work) between ImgInitEx and ImgDone.
template <class Body>
void ImgApply(const ImgOpInfo& info, const Qimg& src, Qimg& dst, int32_t dstWidth, int32_t dstHeight, Body&& body) {
    ImgOpWork work;
    ImgInitEx(info, work, src, dst, dstWidth, dstHeight);
    body(work);
    ImgDone(work);
}

// The same for the operation's own description and, by default, the source's size.
template <class Body>
void ImgApply(ImgOp op, const Qimg& src, Qimg& dst, Body&& body) {
    ImgOpInfo info;
    ImgInfo(info, op);
    ImgApply(info, src, dst, src.width, src.height, std::forward<Body>(body));
}

template <class Body>
void ImgApply(ImgOp op, const Qimg& src, Qimg& dst, int32_t dstWidth, int32_t dstHeight, Body&& body) {
    ImgOpInfo info;
    ImgInfo(info, op);
    ImgApply(info, src, dst, dstWidth, dstHeight, std::forward<Body>(body));
}

// For count pixels of step bytes (3 or 4): byte 2 through the red table luts[0..255], byte 1
// through the green luts[256..511], byte 0 through the blue luts[512..767]; a fourth byte is
// copied. dst may be src.
void ImgApplyLuts(int32_t step, int64_t count, const uint8_t* luts, uint8_t* dst, const uint8_t* src);
// Operation 44: the working pixels, or an 8-bit image's palette, through three tables.
void ImgRemap(const Qimg& src, Qimg& dst, const uint8_t* luts);

}  // namespace kiv
