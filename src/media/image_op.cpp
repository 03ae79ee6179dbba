/*
 * Decides at which depth an image operation works and prepares the buffers for it. ImgInfo
 * describes an operation, ImgInitEx turns that description and two images into a work record, and
 * ImgDone completes the destination; the pixel work belongs between the last two. The work
 * record's temp image holds either a converted source or, when one record is both source and
 * destination but cannot be changed in place, the new result. In palette mode the work covers the
 * 256 colours of an 8-bit image instead of its pixels.
 */
#include "media/image_op.h"

#include <cstring>

#include "foundation/errors.h"
#include "media/depth.h"

namespace kiv {

namespace {

// The last slot takes every depth outside the five supported ones, so Slot always returns a valid
// index.
constexpr int32_t kOtherSlot = 5;

int32_t Slot(int32_t bpp) {
    switch (bpp) {
        case 8: return 0;
        case 15: return 1;
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        default: return kOtherSlot;
    }
}

// In the order of Slot; the last entry sends other depths to 24 bits.
constexpr std::array<int32_t, 6> kOwnDepth = {8, 15, 16, 24, 32, 24};

// An 8-bit image stays at 8 bits, so the operation changes its colours and ImgDone copies the
// indexes. Call it after an ImgInfoSetBpp for all depths, which would overwrite the 8-bit slot.
void SetPaletteMode(ImgOpInfo& info) {
    ImgInfoSetBpp(info, 8, 8);
    info.palMode = true;
}

// Gives the first count parameters one shared range, written as minimum, maximum, neutral value.
void SetParams(ImgOpInfo& info, int32_t count, ImgOpParam range) {
    info.paramCount = count;
    for (int32_t i = 0; i < count; ++i) info.params[i] = range;
}

template <int Step>
void ApplyLuts_(int64_t count, const uint8_t* luts, uint8_t* dst, const uint8_t* src) {
    const uint8_t* red = luts;
    const uint8_t* green = luts + 256;
    const uint8_t* blue = luts + 512;
    for (int64_t i = 0; i < count; ++i, src += Step, dst += Step) {
        // The tables come red first but the pixel bytes blue first, hence the crossed indexes
        // below. All three are read before writing, as dst may be src.
        const uint8_t b = src[0], g = src[1], r = src[2];
        dst[0] = blue[b];
        dst[1] = green[g];
        dst[2] = red[r];
        if constexpr (Step == 4) dst[3] = src[3];
    }
}

}  // namespace

void ImgInitInfo(ImgOpInfo& info) {
    info = ImgOpInfo{};
    ImgInfoSetBpp(info, 0, 24);
    info.inPlace = true;
}

// inBpp 0 addresses all slots at once, and workBpp 0 then means that each depth works as it is:
// (0, 24) brings everything to 24 bits, (0, 0) converts no supported depth, (8, 8) changes the
// 8-bit slot alone.
void ImgInfoSetBpp(ImgOpInfo& info, int32_t inBpp, int32_t workBpp) {
    if (inBpp != 0) {
        info.workBpp[Slot(inBpp)] = workBpp;
        return;
    }
    for (size_t i = 0; i < info.workBpp.size(); ++i) info.workBpp[i] = workBpp != 0 ? workBpp : kOwnDepth[i];
}

int32_t ImgWorkBpp(const ImgOpInfo& info, int32_t inBpp) { return info.workBpp[Slot(inBpp)]; }

void ImgInfo(ImgOpInfo& info, ImgOp op) {
    ImgInitInfo(info);
    info.op = op;
    switch (op) {
        case ImgOp::Brightness:
        case ImgOp::Contrast:
            SetPaletteMode(info);
            // 32-bit images stay at 32 bits and are mapped in steps of 4, which carries the fourth
            // byte over. Gamma lacks this setting and works on them at 24.
            ImgInfoSetBpp(info, 32, 32);
            SetParams(info, 3, {-100.0, 100.0, 0.0});
            break;
        case ImgOp::EdgeEnhance:
        case ImgOp::FindEdges:
        case ImgOp::Sharpen:
        case ImgOp::Soften:
        case ImgOp::Resample: info.inPlace = false; break;
        case ImgOp::FlipH:
        case ImgOp::Crop: ImgInfoSetBpp(info, 8, 8); break;
        // A vertical flip moves whole rows, so no depth needs converting.
        case ImgOp::FlipV: ImgInfoSetBpp(info, 0, 0); break;
        case ImgOp::Gamma:
            SetPaletteMode(info);
            SetParams(info, 3, {0.01, 5.0, 1.0});
            break;
        case ImgOp::Saturation:
            SetPaletteMode(info);
            SetParams(info, 1, {-100.0, 100.0, 0.0});
            break;
        case ImgOp::SwapRB:
            ImgInfoSetBpp(info, 0, 0);
            SetPaletteMode(info);
            break;
        case ImgOp::WhiteBalance:
            SetPaletteMode(info);
            SetParams(info, 3, {0.0, 255.0, 255.0});
            break;
        case ImgOp::Sprite:
            ImgInfoSetBpp(info, 0, 0);
            info.inPlace = false;
            // The destination is brought to the depth of the source, whether that is higher or
            // lower.
            info.convDest = true;
            break;
        case ImgOp::Resize:
        case ImgOp::Rotate:
            ImgInfoSetBpp(info, 8, 8);
            info.inPlace = false;
            break;
        case ImgOp::Insert:
            ImgInfoSetBpp(info, 0, 0);
            info.inPlace = false;
            // The lower of the two depths is raised: 8-bit into 24-bit converts the source, 24-bit
            // into 8-bit converts the destination.
            info.keepHigher = true;
            break;
        case ImgOp::Remap: SetPaletteMode(info); break;
        case ImgOp::None:
        case ImgOp::Deinterlace: break;
    }
}

void ImgInitEx(const ImgOpInfo& info, ImgOpWork& work, const Qimg& src, Qimg& dst, int32_t dstWidth,
               int32_t dstHeight) {
    Monitored("ImgBasic.ImgInitEx", [&] {
        work = ImgOpWork{};
        // Remembers the caller's image, since work.dst may point at temp.
        work.result = &dst;
        // A record whose pixel block does not cover its geometry (a host's record without pixels)
        // has nothing to read.
        if (ImgPixelCount(src) == 0) SetError(GeneralError::OutOfRange);
        int32_t bpp = ImgWorkBpp(info, src.bpp);
        const bool convertDst = info.keepHigher ? dst.bpp < bpp : info.convDest && dst.bpp != bpp;
        if (info.keepHigher && dst.bpp > bpp) bpp = dst.bpp;

        // A converted source sits in temp, so the destination can be written freely even if it is
        // the same record as src. Only without a conversion does an operation that cannot run in
        // place need temp for its output.
        if (src.bpp != bpp) {
            ImgConvBpp(src, *work.temp, bpp);
            work.src = &*work.temp;
            work.dst = &dst;
        } else if (!info.inPlace && &src == &dst) {
            _imgalloc_(*work.temp, dstWidth, dstHeight, bpp, 602, "ImgBasic.ImgInitEx.temp_ih");
            work.exchange = true;
            work.src = &src;
            work.dst = &*work.temp;
        } else {
            work.src = &src;
            work.dst = &dst;
        }
        // After the source, so that a failure leaves the destination as it was.
        if (convertDst) ImgConvBpp(dst, dst, bpp);
        // Skipped in place, where the block still holds the source pixels and must not be resized.
        if (work.src != work.dst) _imgalloc_(*work.dst, dstWidth, dstHeight, bpp, 614, "ImgBasic.ImgInitEx.pdest^");

        const Qimg& in = *work.src;
        Qimg& out = *work.dst;
        work.srcRow = int64_t{in.width} * in.bypp;
        // Uses the requested width, because in place the record keeps its old geometry until
        // ImgDone. Cropping 100 columns to 40 at 24 bits gives rows of 300 and 120 bytes.
        work.dstRow = int64_t{out.bypp} * dstWidth;
        work.srcBytes = work.srcRow * in.height;
        work.dstBytes = work.dstRow * dstHeight;
        work.srcPixels = int64_t{in.width} * in.height;
        work.dstPixels = int64_t{dstWidth} * dstHeight;
        work.dstWidth = dstWidth;
        work.dstHeight = dstHeight;
        work.src8 = in.bpp == 8;
        // Counts 256 entries of 3 bytes, so a loop written for 24-bit pixels handles the palette
        // unchanged.
        if (info.palMode && work.src8) {
            work.count = work.dstCount = 256;
            work.pixelBytes = 3;
            work.srcData = in.pal;
            work.dstData = out.pal;
            work.srcLen = work.dstLen = sizeof in.pal;
            work.palActive = true;
        } else {
            work.count = work.srcPixels;
            work.dstCount = work.dstPixels;
            work.pixelBytes = in.bypp;
            work.srcData = in.data;
            work.dstData = out.data;
            work.srcLen = work.srcBytes;
            work.dstLen = work.dstBytes;
        }
    });
}

void ImgDone(ImgOpWork& work) {
    Monitored("ImgBasic.ImgDone", [&] {
        // The operation has filled only the palette, so the indexes are still to be copied; in the
        // other 8-bit case the pixels are done and the palette follows. Both must come before the
        // exchange, which swaps what src and dst point at.
        if (work.palActive) {
            ImgCopyData(*work.src, *work.dst);
        } else if (work.src8) {
            ImgCopyPalette(*work.src, *work.dst);
        }
        // After the exchange temp holds the old image of the caller, which the next step frees;
        // the reverse order would free the result.
        if (work.exchange) ImgXchg(*work.result, *work.temp);
        ImgFree(*work.temp);
        // An operation in place that shrinks the image (a crop) leaves the block as it was.
        Qimg& out = *work.result;
        out.width = work.dstWidth;
        out.height = work.dstHeight;
        out.size = static_cast<int32_t>(int64_t{out.width} * out.height * out.bypp);
    });
}

// luts is 768 bytes: red, green, blue. Any step other than 4 is taken as 3, so 8-bit indexes and
// 2-byte pixels must not be passed.
void ImgApplyLuts(int32_t step, int64_t count, const uint8_t* luts, uint8_t* dst, const uint8_t* src) {
    if (step == 4) {
        ApplyLuts_<4>(count, luts, dst, src);
    } else {
        ApplyLuts_<3>(count, luts, dst, src);
    }
}

// The caller's tables reach an 8-bit image through its palette; all other depths are mapped at 24
// bits.
void ImgRemap(const Qimg& src, Qimg& dst, const uint8_t* luts) {
    Monitored("ImgBasic.ImgRemap", [&] {
        ImgApply(ImgOp::Remap, src, dst, [&](const ImgOpWork& work) {
            ImgApplyLuts(work.pixelBytes, work.count, luts, work.dstData, work.srcData);
        });
    });
}

}  // namespace kiv
