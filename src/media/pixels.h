// Pixels as a host sees them: colour values packed for an image's depth, the colour of one pixel,
// the byte order of a host's pixels, solid fills of a surface and an image drawn into a box.
#pragma once

#include <cstdint>

#include "kiv.h"

namespace kiv {

// A colour value 0x00BBGGRR as the pixel value that FillColor writes at bpp: 8 bits keep the
// value (an index in its low byte), 15 and 16 bits pack the channels into 5-5-5 and 5-6-5, 24
// bits keep the value, 32 bits give blue, green, red and the value's top byte as the fourth.
uint32_t ColourToPixel(int32_t bpp, uint32_t colour);

// The colour of the pixel at (x, y): -1 in all three outside the image; unchanged for a depth
// other than 8, 15, 16, 24 and 32.
void ImgGetPixelRGB(const Qimg& img, int32_t x, int32_t y, int32_t& r, int32_t& g, int32_t& b);

// Copies count pixels of 24 or 32 bits with their first and third byte exchanged; out may be in.
// Any other depth, an order other than 0 or a count below 1 copies nothing.
void PixelReorder(const uint8_t* in, int32_t bpp, int32_t order, uint8_t* out, int64_t count);

// Fills the rectangle of w x h pixels at (x, y), clipped to the surface, with the colour; a
// palette surface takes the nearest entry of its palette (a grey ramp when it has none).
void ClearDC(const KivSurface& dc, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);

// Draws img fitted into the box of w x h at (x, y), keeping its aspect ratio and centred, enlarged
// only when enlarge is set; an image that must change size is drawn from a resampled copy. Each
// image drawn makes its palette the surface's first. An empty image or box draws nothing.
void ImgPutInRect(const Qimg& img, KivSurface& dc, int32_t x, int32_t y, int32_t w, int32_t h, bool enlarge);

}  // namespace kiv
