// The screen on which the images of a GIF file are composed: decoding an image into the part of
// it that the screen shows, drawing it with its transparency, and undoing it by its disposal
// method before the next image. Works on bytes in memory only.
#pragma once

#include <array>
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

// What a pixel of the canvas holds: a colour drawn in a stretch of images of one palette (a
// segment), at an index of that palette, and whether it holds the transparency (the screen stays
// transparent there). Pixels refer to inks, so that an image of another palette costs only its
// own pixels: the canvas is turned into indices of the current palette when a frame is delivered.
struct GifInk {
    uint32_t colour = 0;  // blue, green, red from the low byte
    uint32_t segment = 0;
    uint8_t index = 0;
    bool clear = false;
};

struct GifCanvas {
    int32_t width = 0;
    int32_t height = 0;
    Buffer<uint32_t> pixels;  // width x height inks
    Buffer<uint8_t> held;     // width x height: the index of each pixel's ink
    Buffer<GifInk> inks;
    int64_t inkCount = 0;
    uint32_t segment = 0;
    std::array<uint32_t, 512> segmentInks{};  // 1 + the ink of each index and clear flag, 0 none yet
    std::array<bool, 256> used{};             // the indices of the segment's inks
    GifPalette palette{};                     // of the segment: the last image's
    int32_t key = -1;                         // the last image's transparent index, -1 none
    uint32_t fill = 0;                        // the ink of the background
    bool fillHidden = false;                  // no pixel holds it
    bool clean = true;                        // nothing but the fill is on it

    // What the last image drawn asks to be undone before the next one.
    int32_t disposal = 0;
    GifRect window;
    Buffer<uint32_t> saved;  // method 3: the inks under the window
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
// transparent. Costs the image's pixels only: what stays of the canvas under an image of another
// palette, or of another transparent index, keeps its colours and is mapped at delivery.
void GifCanvasDraw(GifCanvas& canvas, const GifImageHeader& header, const GifRect& visible,
                   std::span<const uint8_t> pixels, const GifPalette& palette);

// The canvas as indices of the last image's palette, with that palette: entries that the image
// does not use take the colours that stay (the nearest entry when none is left), so that a pixel
// drawn opaque keeps its colour whatever later palettes and transparent indices do, and only
// transparent pixels take the image's transparent index.
// Inks that no pixel holds any more are dropped on the way.
void GifCanvasFrame(GifCanvas& canvas, uint8_t* indices, GifPalette& palette);

// 0 where the delivered frame holds the last image's transparent index, 255 elsewhere.
void GifCanvasAlpha(const GifCanvas& canvas, uint8_t* alpha);

}  // namespace kiv
