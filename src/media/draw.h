// Drawing images on surfaces (device contexts), and images to and from caller pixels, bitmap
// surfaces and packed device-independent bitmaps.
//
// A packed DIB is a 40-byte (or longer) little-endian header, the colour masks of a bit-field
// DIB, a colour table of blue, green, red, 0 entries, and rows padded to 4 bytes, bottom-up for
// a positive height and top-down for a negative one.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/memory.h"
#include "kiv.h"
#include "platform/surface.h"

namespace kiv {

// On a palette surface (8 bits), makes pal the last realised palette and the surface's own.
void PalPut(const uint8_t* pal, KivSurface& dc);

// Draws the rectangle rect of img at (dstX, dstY), stretched to dstW x dstH unless either is 0;
// the drawing is clipped to the surface. rect is corrected first, and the caller sees the
// correction: an x or y outside the image becomes 0, a width or height below 1 the image's, and
// both are cut to the image. On a palette surface an 8-bit image is drawn with the last realised
// palette, any other image is converted to 8 bits with the dither code (1 error diffusion, 2
// ordered, 3 grey levels, others none) and drawn with its own palette, which is realised. An
// image that holds no pixels, or a surface that is not valid, draws nothing.
void ImgPutEx(const Qimg& img, SurfaceRect& rect, KivSurface& dc, int32_t dstX, int32_t dstY, int32_t dstW,
              int32_t dstH, int32_t dither);
void ImgPut(const Qimg& img, KivSurface& dc, int32_t x, int32_t y);

// img becomes a copy of width x height pixels packed as in an image, with the 768 palette bytes
// when pal is not null.
void RawToQimg(Qimg& img, const uint8_t* pixels, const uint8_t* pal, int32_t width, int32_t height, int32_t bpp);
// img becomes a copy of rows stride bytes apart (stride may be negative), from the first row in
// memory down when topDown, else from the bottom row up.
void MakeQimg(Qimg& img, const uint8_t* pixels, int32_t width, int32_t height, int32_t bpp, int64_t stride,
              bool topDown);
// img becomes the image of a packed DIB of 8, 16, 24 or 32 bits, bottom-up or top-down, plain or
// with bit fields (5-5-5 and 5-6-5 at 16 bits, 8-8-8 at 32). A 16-bit DIB without bit fields is
// 5-5-5. Other DIBs are (7, 1); a header that does not fit its DIB is (7, 4).
void DibToQimg(Qimg& img, std::span<const uint8_t> dib);
// img becomes the image of a bitmap surface; false, leaving img, when hbmp is not valid.
bool HBitmapToQimg(const KivSurface* hbmp, Qimg& img);
// hbmp becomes a new 24-bit bitmap surface holding img, rows bottom-up 4-byte aligned in one
// block with the record; the caller frees it with FreeHBitmap. False when img holds no image.
bool QimgToHBitmap(const Qimg& img, KivSurface*& hbmp);
void FreeHBitmap(KivSurface*& hbmp);
// dib becomes a new packed DIB holding img: bottom-up, 256 colours at 8 bits, 15-bit images as
// plain 16-bit, 16-bit images with the masks 0xF800, 0x07E0, 0x001F. False when img holds no
// image. A host receives the block through Release and gives it back to MemFree.
bool QimgToDib(const Qimg& img, Buffer<uint8_t>& dib);

}  // namespace kiv
