// What stands in for device contexts and bitmaps: KivSurface records, pixels that a host wraps
// without a copy, and drawing one surface onto another. An 8-bit surface is a palette device:
// its pixels are indices into its palette.
#pragma once

#include <cstdint>

#include "kiv.h"

namespace kiv {

struct SurfaceRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// True for pixels that can be read or written: a pixel pointer, a width and height of at least
// 1, a depth of 8, 15, 16, 24 or 32 bits, and rows at least a row's bytes apart.
bool SurfaceIsValid(const KivSurface& surface);
inline bool SurfaceHasPalette(const KivSurface& surface) { return surface.bpp == 8; }

// Draws the rectangle `from` of source into the rectangle `to` of target, by the nearest source
// pixel when the sizes differ; a negative width or height of `to` mirrors the picture within the
// rectangle that lies to the left of (above) x (y). Only target pixels inside the target are
// written. Pixels take the target's depth: an 8-bit source onto an 8-bit target gives its
// indices, onto a deeper one the colours of its palette. False, drawing nothing, when a surface
// is not valid, `from` does not lie inside the source, or a deeper source meets an 8-bit target.
bool SurfaceDraw(const KivSurface& target, SurfaceRect to, const KivSurface& source, SurfaceRect from);

}  // namespace kiv
