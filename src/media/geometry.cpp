/*
 * Moves whole pixels between images: pasting, cropping, flipping, turning and resizing, plus an
 * exchange of red and blue. The public functions settle geometry and clipping first, then give
 * ImgApply a lambda that fills the destination from the buffers and row lengths in the work
 * record. Cropping, flips, turns and resizing treat a pixel as an opaque group of bytes, so one
 * template serves 1-byte and 3-byte pixels. Which depth a lambda meets, and whether source and
 * destination may be one buffer, follows from the settings that ImgInfo holds for the operation.
 */
#include "media/geometry.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "media/image.h"
#include "media/image_op.h"

namespace kiv {

namespace {

// One pixel of N bytes, so that pixel loops are written once for every depth.
template <int N>
struct Pixel {
    // A plain byte array has no padding and an alignment of 1, so an array of these lies exactly
    // over packed pixel rows, even at 3 bytes.
    uint8_t b[N];
};

template <int N>
std::span<Pixel<N>> Pixels(uint8_t* data, int64_t count) {
    // count is in pixels, not bytes. The span is a view of data and lives no longer than that
    // buffer.
    return {reinterpret_cast<Pixel<N>*>(data), static_cast<size_t>(count)};
}

template <int N>
std::span<const Pixel<N>> Pixels(const uint8_t* data, int64_t count) {
    return {reinterpret_cast<const Pixel<N>*>(data), static_cast<size_t>(count)};
}

// Runs body<N>() for the working pixel size of 1 or 3 bytes.
template <class Body>
void ByBypp13(int32_t bypp, Body&& body) {
    // Any size other than 1 is treated as 3. The callers are flips, turns and resizing, whose
    // settings keep 8-bit images at 8 and bring all other depths to 24; an operation that works at
    // 16 or 32 bits must not come here.
    if (bypp == 1) {
        body.template operator()<1>();
    } else {
        body.template operator()<3>();
    }
}

// Reverses count pixels, or copies them reversed.
void Reverse(const ImgOpWork& work, int64_t offset, int64_t count) {
    // offset is in bytes but count is in pixels. The same offset serves both buffers, so their
    // rows must be equally long.
    const uint8_t* from = work.srcData + offset;
    uint8_t* to = work.dstData + offset;
    ByBypp13(work.pixelBytes, [&]<int N>() {
        const auto in = Pixels<N>(from, count);
        const auto out = Pixels<N>(to, count);
        // std::reverse_copy needs ranges that do not overlap, so work in place takes the swapping
        // form.
        if (from == to) {
            std::reverse(out.begin(), out.end());
        } else {
            std::reverse_copy(in.begin(), in.end(), out.begin());
        }
    });
}

void Paste_(ImgOp op, const Qimg& src, Qimg& dst, int32_t x, int32_t y, const uint32_t* key) {
    if (&src == &dst) return;
    // A negative position cuts off the columns and rows of src that lie before dst's edge.
    const int64_t skipX = x < 0 ? -int64_t{x} : 0;
    // Widened before the sign change, since the lowest 32-bit value has no positive counterpart.
    const int64_t skipY = y < 0 ? -int64_t{y} : 0;
    const int64_t toX = std::max(x, 0);
    const int64_t toY = std::max(y, 0);
    // Leaves before ImgApply, so a paste that shows nothing does not change even the depth of dst.
    if (toX >= dst.width || toY >= dst.height) return;
    // With x = -10, a source 100 wide and a dst 50 wide, 10 columns are skipped and min(90, 50) =
    // 50 are copied.
    const int64_t width = std::min(src.width - skipX, dst.width - toX);
    const int64_t height = std::min(src.height - skipY, dst.height - toY);
    if (width < 1 || height < 1) return;

    uint8_t keyBytes[4];
    // Low byte first, the order in which pixels are stored: key 0x00112233 gives 33 22 11 00, and
    // a 24-bit pixel is compared with the first three.
    for (int i = 0; i < 4; ++i) keyBytes[i] = static_cast<uint8_t>((key != nullptr ? *key : 0) >> (8 * i));
    // Passes the size of dst itself, so that its block keeps its size and the pixels around the
    // pasted area survive.
    ImgApply(op, src, dst, dst.width, dst.height, [&](const ImgOpWork& work) {
        const int64_t bypp = work.dst->bypp;
        for (int64_t row = 0; row < height; ++row) {
            // Source and destination share one depth by now, so a single bypp steps through both.
            const uint8_t* from = work.srcData + (skipY + row) * work.srcRow + skipX * bypp;
            uint8_t* to = work.dstData + (toY + row) * work.dstRow + toX * bypp;
            if (key == nullptr) {
                std::memcpy(to, from, static_cast<size_t>(width * bypp));
                continue;
            }
            for (int64_t i = 0; i < width; ++i, from += bypp, to += bypp)
                if (std::memcmp(from, keyBytes, static_cast<size_t>(bypp)) != 0)
                    std::memcpy(to, from, static_cast<size_t>(bypp));
        }
    });
}

// Quarter turns in tiles, so that the rows of the source that one tile reads stay in the cache.
template <int N>
void Turn_(const ImgOpWork& work, bool clockwise) {
    // The last tile in each direction is cut short by std::min, so sizes need not be multiples of
    // 64.
    constexpr int64_t kTile = 64;
    const Qimg& in = *work.src;
    const int64_t height = work.dstHeight;
    const int64_t width = work.dstWidth;
    // Destination row r reads a source column: clockwise the column r from the bottom up,
    // counter-clockwise the column srcWidth - 1 - r from the top down.
    const int64_t step = clockwise ? -work.srcRow : work.srcRow;
    for (int64_t r0 = 0; r0 < height; r0 += kTile) {
        const int64_t r1 = std::min(r0 + kTile, height);
        for (int64_t c0 = 0; c0 < width; c0 += kTile) {
            const int64_t c1 = std::min(c0 + kTile, width);
            for (int64_t r = r0; r < r1; ++r) {
                // Points at the start of the whole source column, not of the tile, because c
                // counts from the left edge of the destination. For a source 3 wide and 2 high
                // turned clockwise, destination row 0 reads column 0 from row 1 up to row 0.
                const uint8_t* column = clockwise ? work.srcData + (in.height - 1) * work.srcRow + r * N
                                                  : work.srcData + (in.width - 1 - r) * N;
                uint8_t* out = work.dstData + r * work.dstRow;
                for (int64_t c = c0; c < c1; ++c) std::memcpy(out + c * N, column + c * step, N);
            }
        }
    }
}

// columns and rows hold one source index per destination column and row. The source must be a
// separate buffer, since its rows are read again after output has been written.
template <int N>
void ResizeRows_(const ImgOpWork& work, std::span<const int64_t> columns, std::span<const int64_t> rows) {
    for (size_t j = 0; j < rows.size(); ++j) {
        uint8_t* out = work.dstData + static_cast<int64_t>(j) * work.dstRow;
        // When growing, neighbouring outputs often share a source row; the finished row just above
        // is copied instead of picking its pixels again.
        if (j > 0 && rows[j] == rows[j - 1]) {
            std::memcpy(out, out - work.dstRow, static_cast<size_t>(work.dstRow));
            continue;
        }
        const auto in = Pixels<N>(work.srcData + rows[j] * work.srcRow, work.src->width);
        const auto to = Pixels<N>(out, work.dstWidth);
        for (size_t i = 0; i < columns.size(); ++i) to[i] = in[static_cast<size_t>(columns[i])];
    }
}

// The source index of each of count outputs for a step where 100000 stands for one source pixel:
// rounded up when shrinking, down when growing.
void PickSources(int64_t step, std::span<int64_t> picks) {
    constexpr int64_t kOne = 100000;
    for (size_t i = 0; i < picks.size(); ++i) {
        const int64_t at = static_cast<int64_t>(i) * step;
        // Shrinking 10 to 4 has step 250000 and picks 0, 3, 5, 8; growing 2 to 4 has step 50000
        // and picks 0, 0, 1, 1. As the callers cut the step downwards, the last pick stays below
        // the source size.
        picks[i] = step > kOne ? (at + kOne - 1) / kOne : at / kOne;
    }
}

template <int N>
void SwapRB_(int64_t count, uint8_t* dst, const uint8_t* src) {
    for (int64_t i = 0; i < count; ++i, src += N, dst += N) {
        // Both bytes are read before any write, because dst may be src. The copy brings over green
        // and, at 4 bytes, the last byte.
        const uint8_t blue = src[0];
        const uint8_t red = src[2];
        if (dst != src) std::memcpy(dst, src, N);
        dst[0] = red;
        dst[2] = blue;
    }
}

// 15 bits: blue 0-4, red 10-14; 16 bits: blue 0-4, red 11-15.
void SwapRBWords(int64_t count, int32_t redShift, uint8_t* dst, const uint8_t* src) {
    const uint32_t blueMask = 0x1F;
    const uint32_t redMask = blueMask << redShift;
    for (int64_t i = 0; i < count; ++i, src += 2, dst += 2) {
        const uint32_t w = src[0] | static_cast<uint32_t>(src[1]) << 8;
        const uint32_t out = (w & ~(blueMask | redMask)) | (w & blueMask) << redShift | (w & redMask) >> redShift;
        dst[0] = static_cast<uint8_t>(out);
        dst[1] = static_cast<uint8_t>(out >> 8);
    }
}

}  // namespace

void ImgInsert(const Qimg& src, Qimg& dst, int32_t x, int32_t y) {
    Monitored("ImgBasic.ImgInsert", [&] { Paste_(ImgOp::Insert, src, dst, x, y, nullptr); });
}

void ImgSprite(const Qimg& src, Qimg& dst, int32_t x, int32_t y, uint32_t key) {
    Monitored("ImgBasic.ImgSprite", [&] { Paste_(ImgOp::Sprite, src, dst, x, y, &key); });
}

void ImgCrop(const Qimg& src, Qimg& dst, int32_t x, int32_t y, int32_t width, int32_t height) {
    Monitored("ImgBasic.ImgCrop", [&] {
        if (width < 1 || height < 1) SetError(GeneralError::OutOfRange);
        // A negative position cuts the rectangle at src's edge.
        int64_t left = x, top = y, w = width, h = height;
        // The comma puts both changes under the condition, and w must be reduced before left is
        // reset: x = -5 with width 20 leaves 15 columns from 0.
        if (left < 0) w += left, left = 0;
        if (top < 0) h += top, top = 0;
        // A rectangle wholly outside returns before ImgApply, so dst keeps its old image.
        if (left >= src.width || top >= src.height || w < 1 || h < 1) return;
        w = std::min(w, src.width - left);
        h = std::min(h, src.height - top);

        // Rows go from the top down, so in place no row is overwritten before it has been read;
        // memmove covers a row that overlaps its own target.
        ImgApply(ImgOp::Crop, src, dst, static_cast<int32_t>(w), static_cast<int32_t>(h), [&](const ImgOpWork& work) {
            // In place each row moves to an address at or before its own.
            for (int64_t row = 0; row < h; ++row)
                std::memmove(work.dstData + row * work.dstRow,
                             work.srcData + (top + row) * work.srcRow + left * work.pixelBytes,
                             static_cast<size_t>(work.dstRow));
        });
    });
}

void ImgFlipV(const Qimg& src, Qimg& dst) {
    Monitored("ImgBasic.ImgFlipV", [&] {
        ImgApply(ImgOp::FlipV, src, dst, [](const ImgOpWork& work) {
            const int64_t rows = work.dstHeight;
            const auto row = static_cast<size_t>(work.dstRow);
            if (work.srcData == work.dstData) {
                // The rows meet in the middle; with an odd number of rows the middle one stays
                // where it is.
                for (int64_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
                    std::swap_ranges(work.dstData + top * work.dstRow, work.dstData + top * work.dstRow + row,
                                     work.dstData + bottom * work.dstRow);
            } else {
                for (int64_t r = 0; r < rows; ++r)
                    std::memcpy(work.dstData + (rows - 1 - r) * work.dstRow, work.srcData + r * work.srcRow, row);
            }
        });
    });
}

void ImgFlipH(const Qimg& src, Qimg& dst) {
    Monitored("ImgBasic.ImgFlipH", [&] {
        ImgApply(ImgOp::FlipH, src, dst, [](const ImgOpWork& work) {
            // The byte offset uses the destination row for both buffers, which holds because a
            // flip keeps width and depth.
            for (int64_t r = 0; r < work.dstHeight; ++r) Reverse(work, r * work.dstRow, work.dstWidth);
        });
    });
}

void ImgResize(const Qimg& src, Qimg& dst, int32_t width, int32_t height) {
    Monitored("ImgBasic.ImgResize", [&] {
        if (width < 1 || height < 1) SetError(GeneralError::OutOfRange);
        Buffer<int64_t> columns(width, 640, "ImgBasic.ImgResize.columns");
        Buffer<int64_t> rows(height, 641, "ImgBasic.ImgResize.rows");
        // The product is formed in 64 bits; in 32 bits it would overflow from a width of 21475.
        PickSources(int64_t{src.width} * 100000 / width, columns.span());
        PickSources(int64_t{src.height} * 100000 / height, rows.span());
        ImgApply(ImgOp::Resize, src, dst, width, height, [&](const ImgOpWork& work) {
            ByBypp13(work.pixelBytes, [&]<int N>() { ResizeRows_<N>(work, columns.span(), rows.span()); });
        });
    });
}

void ImgSwapRB(const Qimg& src, Qimg& dst) {
    Monitored("ImgBasic.ImgSwapRB", [&] {
        ImgApply(ImgOp::SwapRB, src, dst, [](const ImgOpWork& work) {
            // Palette entries are 3-byte colours, so they take the 24-bit path. The depth decides
            // here rather than the pixel size, as 15 and 16 bits both use 2 bytes but place red
            // differently.
            switch (work.palActive ? 24 : work.src->bpp) {
                case 15: SwapRBWords(work.count, 10, work.dstData, work.srcData); break;
                case 16: SwapRBWords(work.count, 11, work.dstData, work.srcData); break;
                case 32: SwapRB_<4>(work.count, work.dstData, work.srcData); break;
                default: SwapRB_<3>(work.count, work.dstData, work.srcData); break;
            }
        });
    });
}

void ImgRotate(const Qimg& src, Qimg& dst, int32_t direction) {
    Monitored("ImgBasic.ImgRotate", [&] {
        const auto turn = static_cast<Rotation>(direction);
        if (turn != Rotation::Clockwise && turn != Rotation::Half && turn != Rotation::CounterClockwise) {
            ImgCopy(src, dst);
            return;
        }
        ImgOpInfo info;
        ImgInfo(info, ImgOp::Rotate);
        // A half turn can swap pixels within one buffer. A quarter turn changes the row length and
        // would overwrite pixels still to be read, so it needs a separate destination.
        info.inPlace = turn == Rotation::Half;
        const bool quarter = turn != Rotation::Half;
        ImgApply(info, src, dst, quarter ? src.height : src.width, quarter ? src.width : src.height,
                 [&](const ImgOpWork& work) {
                     if (quarter) {
                         ByBypp13(work.pixelBytes, [&]<int N>() { Turn_<N>(work, turn == Rotation::Clockwise); });
                     } else {
                         // Rows have no padding, so reversing the whole run of pixels turns the
                         // image by half: in a 3 x 2 image, index 0, the top left, goes to index
                         // 5, the bottom right.
                         Reverse(work, 0, work.dstPixels);
                     }
                 });
    });
}

}  // namespace kiv
