// PNG files through libpng. Every step that calls into libpng returns false when libpng reported
// an error; the messages and the cause stay with the reader or writer for the caller to raise.
#pragma once

#include <png.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kiv {

struct PngMessages {
    std::string error;    // the last error text
    std::string warning;  // the last warning text
    bool shortRead = false;
};

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t bitDepth = 0;
    int32_t colourType = 0;
    int32_t interlace = 0;
    int32_t compression = 0;
    int32_t filter = 0;
};

// Fills the whole buffer with the next bytes of the file; false when the file ends first.
using PngReadProc = bool (*)(void* source, std::span<uint8_t> out);

class PngReader {
public:
    PngReader(PngReadProc read, void* source) : read_(read), source_(source) {}
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // Makes the read and information structures; false when libpng cannot.
    bool Create();
    bool ReadInfo(PngHeader& header);
    // Asks for 8-bit samples, one pixel value per byte, blue before red and grey with alpha as
    // colour with alpha, then gives the header, channels and row bytes of the pixels delivered.
    bool Transform(PngHeader& header, int32_t& channels, size_t& rowBytes);
    // Reads every row, passes included, into pixels at stride bytes per row.
    bool ReadImage(std::span<uint8_t> pixels, size_t stride);
    bool ReadEnd();
    std::span<const png_color> Palette() const;
    const PngMessages& Messages() const { return messages_; }

private:
    friend void read_data_(png_structp png, png_bytep data, size_t length);
    void GetHeader(PngHeader& header) const;
    PngReadProc read_;
    void* source_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    PngMessages messages_;
};

struct PngPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t colourType = PNG_COLOR_TYPE_RGB;  // palette, RGB or RGBA; samples of 8 bits
    std::span<const png_color> palette;       // for a palette image
    std::span<const uint8_t> pixels;          // rows of blue, green, red (and alpha) or indices
    int32_t compressionLevel = 6;             // 0 to 9
};

// Encodes into memory.
class PngWriter {
public:
    PngWriter() = default;
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    bool Create();
    bool Write(const PngPicture& picture);
    std::span<const uint8_t> Output() const { return output_; }
    const PngMessages& Messages() const { return messages_; }

private:
    friend void write_data_(png_structp png, png_bytep data, size_t length);
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::vector<uint8_t> output_;
    PngMessages messages_;
};

}  // namespace kiv
