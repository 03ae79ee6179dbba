// Palette optimisation: the colours of any number of images are counted into a histogram of
// 6-bit colours, reduced to at most 256 entries by splitting boxes of the colour cube, and the
// histogram becomes an inverse colour map through which images are mapped onto the palette,
// without dithering, with an ordered dither or with error diffusion.
//
// One work block serves a conversion: PalInit, PalClearVars, PalCountColors for every frame,
// PalReduce, PalRemap for every frame, PalDone. ConvTo8bit works on a block of its own, so it may
// run while a conversion holds the shared one.
//
// Distances between colours weigh red, green and blue by 900, 3481 and 121.
#pragma once

#include <array>
#include <cstdint>

#include "kiv.h"

namespace kiv {

// The modes of PalRemap.
inline constexpr int32_t kPalNoDither = 0;
inline constexpr int32_t kPalOrderedDither = 1;
inline constexpr int32_t kPalErrorDiffusion = 2;

inline constexpr int32_t kPalCells = 64 * 64 * 64;
// A cell whose colour was never seen and that holds no palette index.
inline constexpr int32_t kPalEmpty = -1;

// The cell of a colour given by its 6-bit channels; red varies fastest.
constexpr int32_t PalCell(int32_t r6, int32_t g6, int32_t b6) { return r6 | g6 << 6 | b6 << 12; }
// The cell of a colour given by its 8-bit channels.
constexpr int32_t PalCell8(int32_t r, int32_t g, int32_t b) { return r >> 2 | (g & 0xFC) << 4 | (b & 0xFC) << 10; }

// A box of the colour cube, bounds in 6-bit units and inclusive.
struct PalBox {
    int32_t rMin, rMax, gMin, gMax, bMin, bMax;
    int32_t rLen, gLen, bLen;
    int32_t extent;  // weighted square of the diagonal; 0 for a single cell
    double varR, varG, varB;
    int32_t splitR, splitG, splitB;  // the last plane of the lower part, were the box cut there
};

// The work block. Counting leaves in each cell the number of pixels of its colour minus one
// (kPalEmpty when none), saturating at 0x7FFFFFFF; PalReduce turns every cell inside a box into
// that box's palette index, and remapping stores the nearest index into each empty cell it meets.
struct PalWork {
    int32_t cells[kPalCells];
    int32_t distinct;
    uint8_t palette[768];  // blue, green, red
    int32_t correction[256];
    int32_t boxCount;
    PalBox boxes[256];
    int32_t wanted;
};

// Allocates the shared block when there is none, and clears it.
void PalInit();
void PalClearVars();
void PalCountColors(const Qimg& img);
// Builds the palette of at most n entries (clamped to 2..256) and the inverse map.
void PalReduce(int32_t n);
// dst becomes the 8-bit image of src on the shared palette; a mode other than the three, or a
// source depth other than 8, 15, 16, 24 and 32, leaves dst as it was. src and dst may be the same.
void PalRemap(const Qimg& src, Qimg& dst, int32_t mode);
void PalDone();
// The shared block, or nullptr when there is none.
const PalWork* PalGetWork();

// The entry of pal[0 .. count - 1] nearest to the colour; the lower index on a tie. Entry 0 is
// examined even when count is below 1, and at most 256 entries are.
int32_t PalFindNearest(int32_t r, int32_t g, int32_t b, int32_t count, const uint8_t* pal);
// dst becomes the 8-bit image of a 24-bit src on the first count entries of pal (768 bytes).
void Remap24ToFixedPal(const Qimg& src, Qimg& dst, const uint8_t* pal, int32_t count);
// One image to 8 bits on its own optimised palette of 256 entries.
void ConvTo8bit(const Qimg& src, Qimg& dst, int32_t mode);

// The share of an error that error diffusion passes on with weight w (of 16), indexed by the
// error + 256: errors up to 19 pass on round(e * w / 16), errors of 20 to 38 half and of 39 to 57
// a quarter of the share of e - 19 or e - 38 (of 19 at 38 and 57), larger errors nothing.
std::array<int32_t, 513> MakeErrTable(int32_t weight);

}  // namespace kiv
