// Portable anymaps: P2 and P5 grey maps and P3 and P6 pixel maps of one byte per sample are
// read; pixel maps are written, binary (P6) or ASCII (P3).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "formats/ff_info.h"
#include "foundation/bytes.h"
#include "kiv.h"

namespace kiv {

// The header of one file.
struct PNMFile {
    bool ascii = false;
    bool supported = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bypp = 0;
    int32_t bpp = 0;    // 0 for the variants that are not read
    int32_t shift = 0;  // brings the maximum value's highest bit to bit 7
    int64_t fileSize = 0;
    size_t dataStart = 0;  // the first byte after the whitespace that ends the maximum value
};

// Parses the header at the start of the bytes.
void PNMReadHeader_(std::span<const uint8_t> bytes, PNMFile& file);
// Decodes a whole file's bytes into the image.
void PNMDecode(std::span<const uint8_t> bytes, Qimg& img);
// Encodes a 24-bit image as a pixel map.
void PNMEncode(const Qimg& img, bool ascii, ByteWriter& out);

void PNMOpen_(PNMFile& file, const std::string& name);
void PNMLoad(const std::string& name, Qimg& img);
void PNMSave(const std::string& name, const Qimg& img);
void PNMInfo(const std::string& name, FFInfoRec& info);
// ASCII output (P3) or binary output (P6, the default).
void PNMSetAscii(bool on);

}  // namespace kiv
