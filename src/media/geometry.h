// Geometry operations on images: insertion, sprites with a key colour, cropping, flips, quarter
// turns, nearest-neighbour resizing and the exchange of red and blue. Each takes a source and a
// destination, which may be the same record; a destination is allocated as needed.
#pragma once

#include <cstdint>

#include "kiv.h"

namespace kiv {

enum class Rotation : int32_t { Clockwise = 1, Half = 2, CounterClockwise = 3 };

// Copies src into dst with its top-left corner at (x, y), clipped to dst; they meet at the higher
// of their depths. A position at or beyond the right or bottom edge, or src being dst, does nothing.
void ImgInsert(const Qimg& src, Qimg& dst, int32_t x, int32_t y);
// As ImgInsert, but dst takes src's depth and source pixels whose bytes equal the low bytes of key
// (1, 2, 3 or 4 of them by depth) are left out.
void ImgSprite(const Qimg& src, Qimg& dst, int32_t x, int32_t y, uint32_t key);
// dst becomes the rectangle of src, clipped to src; a rectangle outside src does nothing, a width
// or height below 1 is (4, 1).
void ImgCrop(const Qimg& src, Qimg& dst, int32_t x, int32_t y, int32_t width, int32_t height);
void ImgFlipV(const Qimg& src, Qimg& dst);
void ImgFlipH(const Qimg& src, Qimg& dst);
// Nearest neighbour; a width or height below 1 is (4, 1).
void ImgResize(const Qimg& src, Qimg& dst, int32_t width, int32_t height);
// Exchanges the red and blue of each pixel, or of an 8-bit image's palette.
void ImgSwapRB(const Qimg& src, Qimg& dst);
// Direction 1 a quarter turn clockwise, 2 a half turn, 3 a quarter turn counter-clockwise; any other
// value copies.
void ImgRotate(const Qimg& src, Qimg& dst, int32_t direction);

}  // namespace kiv
