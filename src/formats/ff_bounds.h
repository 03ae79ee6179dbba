// The one check of a header's sizes that every reader makes before it allocates: the frame that
// the header asks for, with checked arithmetic, and the most pixels that the file's own bytes can
// describe at the largest expansion of its codec. A header that asks for more belongs to a file
// cut short or made to exhaust the reader, and is refused before anything is allocated for it.
#pragma once

#include <cstdint>

#include "foundation/errors.h"

namespace kiv {

// The most pixels that a codec's data can describe: `pixels` for every `bytes` stored bytes, and
// `fixed` more that take no bytes of their own (what a stream builds before it repeats its
// longest string).
struct Expansion {
    int64_t pixels = 1;
    int64_t bytes = 1;
    int64_t fixed = 0;
};

// Raw rows of bits per pixel.
constexpr Expansion RawExpansion(int32_t bits) {
    return bits >= 8 ? Expansion{1, (bits + 7) / 8} : Expansion{8 / bits, 1};
}

// The same in pixels of bits each, for an expansion that counts decoded bytes.
constexpr Expansion OfPixels(Expansion bytes, int32_t bits) {
    return {bytes.pixels * 8, bytes.bytes * bits, bytes.fixed * 8 / bits};
}

// LZW of 12-bit codes (GIF, TIFF), in decoded symbols: while its table of 4096 strings fills,
// each string one symbol longer than the one before; then a string of 4096 for every 12 bits.
inline constexpr Expansion kLzwExpansion{8192, 3, int64_t{4096} * 4097 / 2};
// Deflate (PNG, TIFF), in decoded bytes: a match of 258 bytes for every two bits at best.
inline constexpr Expansion kDeflateExpansion{1032, 1};
// JPEG, in pixels: every 8 x 8 block of every component takes at least one bit.
inline constexpr Expansion kJpegExpansion{int64_t{64} * 8, 1};

// Whether frames of width x height pixels could come from stored bytes at that expansion; a frame
// without pixels asks for nothing.
bool FFDescribable(int64_t width, int64_t height, int64_t frames, int64_t stored, Expansion most);

// Raises the errors of an image allocation for a size read from a file: a width or height below 1
// is (4, 1), a frame of bypp bytes per pixel beyond 31 bits of size (5, 5).
void FFCheckFrame(int64_t width, int64_t height, int32_t bypp);

// The check: the frame (FFCheckFrame), then `frames` such frames against `stored` bytes at the
// codec's largest expansion, which raises damaged, the format's pair for a damaged file.
template <ErrorEnum E>
void FFCheckSizes(int64_t width, int64_t height, int32_t bypp, int64_t frames, int64_t stored, Expansion most,
                  E damaged) {
    FFCheckFrame(width, height, bypp);
    if (!FFDescribable(width, height, frames, stored, most)) SetError(damaged);
}

}  // namespace kiv
