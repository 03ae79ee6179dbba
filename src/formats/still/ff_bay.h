// Raw Bayer sensor data: one byte per cell, demosaiced bilinearly into a 24-bit image or copied
// as an 8-bit grey image for a monochrome sensor. Read only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "formats/ff_info.h"
#include "kiv.h"

namespace kiv {

namespace bay {
// The top-left 2 x 2 cell, upper row first.
enum class Pattern : int32_t { BGGR = 0, GRBG = 1, RGGB = 2, GBRG = 3, Mono = 4 };
inline constexpr size_t kTrailerSize = 1024;
inline constexpr size_t kTrailerFields = 12;  // the bytes that are interpreted
}  // namespace bay

struct BayFile {
    bool supported = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bypp = 0;  // 3 colour, 1 monochrome, 0 an unknown colour flag
    bay::Pattern pattern = bay::Pattern::RGGB;
    bool plainRows = false;  // else the rows come in interleaved pairs
    int64_t fileSize = 0;
    double exposure = 0;
    std::string marker;
};

// Fills the record from the size and the trailer of a file that starts with these bytes (at
// least the pixels and the interpreted trailer bytes of a recognised size).
void BayReadHeader_(std::span<const uint8_t> bytes, int64_t fileSize, BayFile& file);
// Turns width x height raw bytes into B, G, R pixels, or copies them for the monochrome pattern.
void BayDecode(std::span<const uint8_t> raw, std::span<uint8_t> pixels, int32_t width, int32_t height, bool plainRows,
               bay::Pattern pattern);

void BayOpen_(BayFile& file, const std::string& name);
void BayLoad(const std::string& name, Qimg& img);
// The first width x height bytes of any file, with the caller's geometry, pattern and layout.
void BayLoadCustom(const std::string& name, Qimg& img, int32_t width, int32_t height, bay::Pattern pattern,
                   bool plainRows);
void BayInfo(const std::string& name, FFInfoRec& info);
// Copies the trailer of a 512 x 384 file, at most the buffer's size; returns the count.
int32_t BayGetHdr(const std::string& name, std::span<uint8_t> buffer);

}  // namespace kiv
