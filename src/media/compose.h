// Operations that change an image record in place by building a new picture around it or into
// it: a coloured border, an attached alpha plane, and a remap onto a caller's palette.
#pragma once

#include <cstdint>

#include "kiv.h"

namespace kiv {

inline constexpr int32_t kMaxBorder = 16000;

// Widens the image by the four widths (each clamped to 0..kMaxBorder) filled with the colour
// 0x00BBGGRR. The result is 24-bit when the image was 8, 15 or 16-bit; with all widths 0 nothing
// changes.
void ImgBorder(Qimg& img, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);

// Makes img 32-bit and fills each pixel's fourth byte from alpha: an alpha image that is not
// 8-bit is taken as grey levels, one of another size is resized to img's; alpha is not changed.
void ImgAddAlpha(Qimg& img, const Qimg& alpha);
// The fourth byte of a 32-bit img from an 8-bit alpha of the same size; otherwise nothing.
void ImgReplaceAlpha(Qimg& img, const Qimg& alpha);

// Makes img the 8-bit image of its colours on pal, count entries (1 to 256) of blue, green, red;
// an image that is not 24-bit is converted to 24 bits first. Another count is (4, 1).
void ImgRemapToPalette(Qimg& img, const uint8_t* pal, int32_t count);

}  // namespace kiv
