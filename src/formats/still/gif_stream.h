// The block structure of a GIF file: the screen descriptor with its global colour table, the
// headers of the images (control extension and image descriptor), and their data sub-blocks. It
// reads bytes through a GifInput, which gets them from any source, so no file work is done here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "foundation/bytes.h"
#include "foundation/memory.h"

namespace kiv {

// The bytes of a GIF by position, read through a 64 KB window.
class GifInput {
public:
    // Copies the bytes from a position on into the buffer and returns how many there were.
    using Source = std::function<size_t(int64_t position, std::span<uint8_t> buffer)>;

    explicit GifInput(Source source);

    int64_t Pos() const { return pos_; }
    void Seek(int64_t position) { pos_ = position; }
    void Skip(int64_t count) { pos_ += count; }
    // The next byte, -1 at the end.
    int32_t Get();
    // Fills out as far as the bytes go; returns how many were read.
    size_t Read(std::span<uint8_t> out);

private:
    bool Fill();  // false at the end

    Source source_;
    Buffer<uint8_t> window_;
    int64_t windowStart_ = 0;
    size_t windowLength_ = 0;
    int64_t pos_ = 0;
};

using GifPalette = std::array<uint8_t, 768>;  // 256 entries of B, G, R

struct GifScreen {
    int32_t width = 0;
    int32_t height = 0;
    bool hasGlobal = false;
    int32_t background = -1;  // -1 without a global table
    GifPalette palette{};     // the global table; entries beyond it are black
};

struct GifImageHeader {
    int64_t position = -1;  // its first byte: the control extension, or else the descriptor
    int32_t delay = 0;      // hundredths of a second
    int32_t disposal = 0;
    int32_t transparent = -1;  // the index, when the control extension's flag is set
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool interlaced = false;
    int32_t localColors = 0;  // entries of its local table, 0 without one
};

// The header and the global table; (6, 3) when the file is too short for them, (7, 2) for a
// signature other than "GIF87a" or "GIF89a".
void ReadGifScreen(GifInput& in, GifScreen& screen);

// Finds the next image from the input's position on, skipping extensions by their sub-block
// lengths; a control extension applies to the image that follows it. Strict: any other byte
// between blocks ends the search, else it is passed over. False at the trailer or the end; on
// success the input stands after the image descriptor.
bool FindGifImage(GifInput& in, bool strict, GifImageHeader& header);

// Passes over data sub-blocks up to the zero length (or the end of the bytes).
void SkipGifSubBlocks(GifInput& in);

// Reads a colour table of count entries into B, G, R order, clearing the rest; false when the
// bytes end first.
bool ReadGifPalette(GifInput& in, int32_t count, GifPalette& palette);

// An image's compressed data: the minimum code size and the payload of its sub-blocks up to the
// zero length, or as far as the bytes go. False when not even the code size byte is there.
bool ReadGifImageData(GifInput& in, int32_t& minCodeSize, ByteWriter& data);

}  // namespace kiv
