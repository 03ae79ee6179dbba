/*
 * Moves pictures between image records and three outside forms: drawing surfaces, heap bitmap
 * surfaces and packed DIBs. Pixels read in from a bitmap or DIB pass through MakeQimg, which
 * undoes row padding and bottom-up order; its callers then fill in the palette. Drawing wraps the
 * image's own memory in a temporary surface and leaves the copying to SurfaceDraw. Palette
 * surfaces share one remembered palette: PalPut writes it and ImgPutEx applies it to 8-bit images,
 * so the order of draws affects their colours.
 */
#include "media/draw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "foundation/bytes.h"
#include "foundation/errors.h"
#include "media/depth.h"
#include "media/image.h"

namespace kiv {
namespace {

constexpr uint32_t kDibHeaderSize = 40;
constexpr uint32_t kPlainRgb = 0;   // compression: none
constexpr uint32_t kBitFields = 3;  // compression: none, with colour masks
constexpr int32_t kColours = 256;

struct Masks {
    uint32_t red, green, blue;
    bool operator==(const Masks&) const = default;
};
constexpr Masks kMasks555{0x7C00, 0x03E0, 0x001F};
constexpr Masks kMasks565{0xF800, 0x07E0, 0x001F};
constexpr Masks kMasks888{0xFF0000, 0x00FF00, 0x0000FF};

// The palette that the last PalPut realised, which a palette surface shows 8-bit images with.
struct RealisedPalette {
    bool set = false;
    std::array<uint8_t, 768> entries{};
};
// One record serves the whole process, so a palette put on one surface also colours later 8-bit
// draws on another.
RealisedPalette& LastPalette() {
    static RealisedPalette palette;
    return palette;
}

bool HoldsImage(const Qimg& img) { return ImgIsAllocated(img) && ImgPixelCount(img) > 0; }

// Bytes per DIB row: rows are padded to 4 bytes.
int64_t DibStride(int64_t width, int32_t bytesPerPixel) { return (width * bytesPerPixel + 3) / 4 * 4; }

// Order matters: the position is settled before the size is cut against it. In a 100-pixel-wide
// image x = 30 with width 0 becomes width 100, then 70; x = 120 with width 50 becomes x = 0 and
// keeps 50. The image must be at least 1 x 1, which ImgPutEx checks first.
void CorrectRect(SurfaceRect& rect, int32_t width, int32_t height) {
    if (rect.x < 0 || rect.x >= width) rect.x = 0;
    if (rect.y < 0 || rect.y >= height) rect.y = 0;
    if (rect.width < 1) rect.width = width;
    if (rect.height < 1) rect.height = height;
    rect.width = std::min(rect.width, width - rect.x);
    rect.height = std::min(rect.height, height - rect.y);
}

// The surface only borrows the image's pixels and palette, so it must not outlive img. The
// const_cast is there because the surface's palette pointer is not const; ImgPutEx uses the result
// only as the source of a drawing.
KivSurface SurfaceOf(const Qimg& img) {
    return {img.data, img.width, img.height, img.width * img.bypp, img.bpp, const_cast<uint8_t*>(img.pal)};
}

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

// The image depth of a DIB's bit count and compression; (7, 1) for what is not read.
int32_t DibDepth(int32_t bitCount, uint32_t compression, const Masks& masks) {
    if (compression == kPlainRgb) {
        if (bitCount == 16) return 15;
        if (bitCount == 8 || bitCount == 24 || bitCount == 32) return bitCount;
    } else if (compression == kBitFields) {
        if (bitCount == 16 && masks == kMasks555) return 15;
        if (bitCount == 16 && masks == kMasks565) return 16;
        if (bitCount == 32 && masks == kMasks888) return 32;
    }
    SetError(ImageError::NotSupported);
    return 0;
}

}  // namespace

void PalPut(const uint8_t* pal, KivSurface& dc) {
    if (!SurfaceHasPalette(dc) || pal == nullptr) return;
    RealisedPalette& last = LastPalette();
    std::memcpy(last.entries.data(), pal, last.entries.size());
    last.set = true;
    if (dc.palette != nullptr) std::memcpy(dc.palette, pal, last.entries.size());
}

void ImgPutEx(const Qimg& img, SurfaceRect& rect, KivSurface& dc, int32_t dstX, int32_t dstY, int32_t dstW,
              int32_t dstH, int32_t dither) {
    if (!HoldsImage(img)) return;
    // Comes before the surface check, so the caller sees the corrected rect even when an invalid
    // surface ends the call.
    CorrectRect(rect, img.width, img.height);
    if (!SurfaceIsValid(dc)) return;
    Image converted;
    const Qimg* drawn = &img;
    if (SurfaceHasPalette(dc)) {
        if (img.bpp != 8) {
            ImgConvBppEx(img, *converted, 8, dither);
            PalPut(converted->pal, dc);
            drawn = &*converted;
        } else if (LastPalette().set && dc.palette != nullptr) {
            std::memcpy(dc.palette, LastPalette().entries.data(), LastPalette().entries.size());
        }
    }
    // One zero size is enough to turn stretching off: dstW = 200 with dstH = 0 draws at the size
    // of rect.
    const bool stretched = dstW != 0 && dstH != 0;
    const SurfaceRect to{dstX, dstY, stretched ? dstW : rect.width, stretched ? dstH : rect.height};
    SurfaceDraw(dc, to, SurfaceOf(*drawn), rect);
}

void ImgPut(const Qimg& img, KivSurface& dc, int32_t x, int32_t y) {
    SurfaceRect whole;
    ImgPutEx(img, whole, dc, x, y, 0, 0, 0);
}

void RawToQimg(Qimg& img, const uint8_t* pixels, const uint8_t* pal, int32_t width, int32_t height, int32_t bpp) {
    Monitored("ImgBasic.RawToQimg", [&] {
        _imgalloc_(img, width, height, bpp, 3087, "ImgBasic.RawToQimg.img");
        std::memcpy(img.data, pixels, static_cast<size_t>(img.size));
        if (pal != nullptr) std::memcpy(img.pal, pal, sizeof img.pal);
    });
}

void MakeQimg(Qimg& img, const uint8_t* pixels, int32_t width, int32_t height, int32_t bpp, int64_t stride,
              bool topDown) {
    Monitored("ImgBasic.MakeQimg", [&] {
        _imgalloc_(img, width, height, bpp, 3103, "ImgBasic.MakeQimg.img");
        const auto row = static_cast<int64_t>(width) * img.bypp;
        if (topDown && stride == row) {
            std::memcpy(img.data, pixels, static_cast<size_t>(img.size));
            return;
        }
        for (int32_t r = 0; r < height; ++r) {
            // For three bottom-up rows, image row 0 takes memory row 2, row 1 takes 1 and row 2
            // takes 0. With a negative stride, pixels must point at the row that lies highest in
            // memory.
            const int64_t from = topDown ? r : height - 1 - r;
            std::memcpy(ImgRow(img, r).data(), pixels + from * stride, static_cast<size_t>(row));
        }
    });
}

void DibToQimg(Qimg& img, std::span<const uint8_t> dib) {
    Monitored("ImgBasic.DibToQimg", [&] {
        ByteReader header(dib, ImageError::HeaderInvalid);
        const uint32_t headerSize = header.U32LE();
        if (headerSize < kDibHeaderSize) SetError(ImageError::NotSupported);
        const int32_t width = header.I32LE();
        // Held in 64 bits because the height can be -2147483648, whose negation does not fit 32
        // bits; the INT32_MAX test below rejects it.
        const int64_t height = header.I32LE();
        header.Skip(2);  // planes
        const int32_t bitCount = header.U16LE();
        const uint32_t compression = header.U32LE();
        header.Skip(12);  // image size and resolution
        const uint32_t coloursUsed = header.U32LE();
        // The masks of a bit-field DIB follow the fields of a 40-byte header and lie inside
        // longer headers.
        int64_t tableStart = headerSize;
        Masks masks{};
        if (compression == kBitFields) {
            header.Seek(kDibHeaderSize);
            // Braced initialisers are evaluated left to right, so the three reads fill red, green
            // and blue in the order they are stored.
            masks = {header.U32LE(), header.U32LE(), header.U32LE()};
            if (headerSize == kDibHeaderSize) tableStart += 12;
        }
        const int32_t depth = DibDepth(bitCount, compression, masks);
        if (width < 1 || height == 0) SetError(ImageError::HeaderInvalid);
        // A colour count is honoured at other depths too, so that start steps over a table those
        // pixels do not use.
        int64_t entries = coloursUsed;
        if (depth == 8 && entries == 0) entries = kColours;
        if (depth == 8 && entries > kColours) SetError(ImageError::HeaderInvalid);
        const int64_t rows = height < 0 ? -height : height;
        const int64_t start = tableStart + 4 * entries;
        const int64_t stride = DibStride(width, bitCount / 8);
        if (rows > INT32_MAX || start + stride * rows > static_cast<int64_t>(dib.size())) {
            SetError(ImageError::HeaderInvalid);
        }
        MakeQimg(img, dib.data() + start, width, static_cast<int32_t>(rows), depth, stride, height < 0);
        if (depth == 8) {
            // Table entries take 4 bytes and palette entries 3, so the fourth byte is dropped.
            // This follows MakeQimg because that call allocates img.
            for (int64_t i = 0; i < entries; ++i) std::memcpy(img.pal + 3 * i, dib.data() + tableStart + 4 * i, 3);
        }
    });
}

bool HBitmapToQimg(const KivSurface* hbmp, Qimg& img) {
    return Monitored("ImgBasic.HBitmapToQimg", [&] {
        if (hbmp == nullptr || !SurfaceIsValid(*hbmp)) return false;
        // A bottom-up surface needs no special case: pixels is its top row and a negative stride
        // leads to the next one, as QimgToHBitmap sets it up.
        MakeQimg(img, static_cast<const uint8_t*>(hbmp->pixels), hbmp->width, hbmp->height, hbmp->bpp, hbmp->stride,
                 true);
        if (hbmp->bpp == 8) {
            if (hbmp->palette != nullptr) {
                std::memcpy(img.pal, hbmp->palette, sizeof img.pal);
            } else {
                SetGrayPalette(img.pal);
            }
        }
        return true;
    });
}

bool QimgToHBitmap(const Qimg& img, KivSurface*& hbmp) {
    return Monitored("ImgBasic.QimgToHBitmap", [&] {
        if (!HoldsImage(img)) return false;
        Image converted;
        const Qimg* src = &img;
        if (img.bpp != 24) {
            ImgConvBpp(img, *converted, 24);
            src = &*converted;
        }
        const int64_t stride = DibStride(src->width, 3);
        // Rounds the record up to a multiple of 16, so the pixels start at a 16-byte offset in the
        // block: 40 bytes would become 48.
        const int64_t recordBytes = (static_cast<int64_t>(sizeof(KivSurface)) + 15) / 16 * 16;
        Buffer<uint8_t> block(recordBytes + stride * src->height, 3246, "ImgBasic.QimgToHBitmap.bitmap");
        block.Zero();
        uint8_t* bottom = block.data() + recordBytes;
        for (int32_t r = 0; r < src->height; ++r) {
            const auto row = ImgRow(*src, r);
            std::memcpy(bottom + (src->height - 1 - r) * stride, row.data(), row.size());
        }
        // For 3 rows of 5 pixels the stride is 16 and image row 0 lies 32 bytes above bottom;
        // pixels points there and the stride of -16 reaches rows 1 and 2.
        uint8_t* top = bottom + (src->height - 1) * stride;
        hbmp =
            new (block.Release()) KivSurface{top, src->width, src->height, -static_cast<int32_t>(stride), 24, nullptr};
        return true;
    });
}

void FreeHBitmap(KivSurface*& hbmp) {
    void* block = hbmp;
    // Frees record and pixels together, as QimgToHBitmap puts them in one block with the record
    // first; a surface whose memory came another way must not be passed in.
    MemFree(block);
    hbmp = nullptr;
}

bool QimgToDib(const Qimg& img, Buffer<uint8_t>& dib) {
    return Monitored("ImgBasic.QimgToDib", [&] {
        if (!HoldsImage(img)) return false;
        const int64_t stride = DibStride(img.width, img.bypp);
        // 8 bits take 256 entries of 4 bytes, 16 bits take three masks of 4 bytes. A 5 x 2 image
        // at 8 bits makes 40 + 1024 + 2 * 8 = 1080 bytes.
        const int64_t colourBytes = img.bpp == 8 ? 4 * kColours : img.bpp == 16 ? 12 : 0;
        const int64_t imageBytes = stride * img.height;
        Buffer<uint8_t> block(kDibHeaderSize + colourBytes + imageBytes, 3300, "ImgBasic.QimgToDib.dib");
        block.Zero();
        uint8_t* p = block.data();
        PutU32(p, kDibHeaderSize);
        PutU32(p + 4, static_cast<uint32_t>(img.width));
        PutU32(p + 8, static_cast<uint32_t>(img.height));
        PutU16(p + 12, 1);
        PutU16(p + 14, static_cast<uint32_t>(img.bypp * 8));
        PutU32(p + 16, img.bpp == 16 ? kBitFields : kPlainRgb);
        PutU32(p + 20, static_cast<uint32_t>(imageBytes));
        if (img.bpp == 8) PutU32(p + 32, kColours);
        p += kDibHeaderSize;
        if (img.bpp == 16) {
            PutU32(p, kMasks565.red);
            PutU32(p + 4, kMasks565.green);
            PutU32(p + 8, kMasks565.blue);
        } else if (img.bpp == 8) {
            for (int64_t i = 0; i < kColours; ++i) std::memcpy(p + 4 * i, img.pal + 3 * i, 3);
        }
        p += colourBytes;
        for (int32_t r = 0; r < img.height; ++r) {
            const auto row = ImgRow(img, r);
            std::memcpy(p + (img.height - 1 - r) * stride, row.data(), row.size());
        }
        // Handed over last, so a false return or an earlier failure leaves dib as it was.
        dib = std::move(block);
        return true;
    });
}

}  // namespace kiv
