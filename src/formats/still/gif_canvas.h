// The screen on which the images of a GIF file are composed: decoding an image into the part of
// it that the screen shows, drawing it with its transparency, and undoing it by its disposal
// method before the next image. Works on bytes in memory only.
#pragma once

#include <cstdint>
#include <span>

#include "formats/still/gif_stream.h"
#include "foundation/memory.h"

namespace kiv {

struct GifRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int64_t Area() const { return int64_t{width} * height; }
};

struct GifCanvas {
    int32_t width = 0;
    int32_t height = 0;
    Buffer<uint8_t> pixels;  // width x height colour indices
    Buffer<uint8_t> clear;   // width x height: 1 where the pixel holds the key as transparency
    GifPalette palette{};    // of the pixels
    int32_t key = -1;        // the index that marks where the canvas is transparent, -1 none
    uint8_t fill = 0;        // the background index, 255 without a global table
    bool clean = true;       // nothing but the fill is on it

    // What the last image drawn asks to be undone before the next one.
    int32_t disposal = 0;
    GifRect window;
    Buffer<uint8_t> saved;  // method 3: the canvas under the window, then its clear marks
    bool savedClean = false;
};

// The part of an image that lies on the screen; images are clipped to it.
GifRect GifVisible(const GifImageHeader& header, int32_t screenWidth, int32_t screenHeight);

// Decodes an image's data into its visible part (visible.width x visible.height indices, rows
// reordered when interlaced). Pixels that the data does not reach are 0. False when the data is
// not valid LZW; out then holds what came before the fault.
bool GifDecodeImage(const GifImageHeader& header, std::span<const uint8_t> data, int32_t minCodeSize,
                    const GifRect& visible, Buffer<uint8_t>& out);

// Sizes the canvas and covers it with the fill; nothing is pending.
void GifCanvasReset(GifCanvas& canvas, int32_t width, int32_t height, uint8_t fill, const GifPalette& palette);

// Makes room for what an image with disposal method 3 covers. The steps that can fail come before
// any change to the canvas, so that a failing image leaves it as it was.
void GifCanvasReserve(GifCanvas& canvas, const GifImageHeader& header, const GifRect& visible);

// Undoes the last image by its disposal method: 2 fills its window, 3 restores what it covered.
void GifCanvasDispose(GifCanvas& canvas);

// Draws a decoded image with its palette and notes its disposal (after GifCanvasReserve). Pixels
// of the transparent index leave the canvas as it is, except on a clean canvas under a
// full-screen image, where they are copied, so that the index marks where the screen stays
// transparent. What stays of the canvas under an image of another palette, or of another
// transparent index, is mapped into the image's palette: entries that the image does not use
// take the colours that stay; pixels that were drawn opaque keep their colour whatever their
// index, and only transparent ones take the image's transparent index.
void GifCanvasDraw(GifCanvas& canvas, const GifImageHeader& header, const GifRect& visible,
                   std::span<const uint8_t> pixels, const GifPalette& palette);

}  // namespace kiv
