// Sun raster images: 8, 24 or 32 bits per pixel, stored plain or byte-encoded (run-length).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "formats/ff_info.h"
#include "foundation/bytes.h"
#include "kiv.h"

namespace kiv {

namespace ras {
inline constexpr uint32_t kMagic = 0x59A66A95;
inline constexpr size_t kHeaderSize = 32;
enum class Type : uint32_t { Old = 0, Standard = 1, ByteEncoded = 2, Rgb = 3 };
enum class MapType : uint32_t { None = 0, Rgb = 1, Raw = 2 };
}  // namespace ras

// The header of one file, in host order.
struct RASFile {
    int64_t fileSize = 0;
    bool supported = false;
    uint32_t magic = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t length = 0;
    uint32_t type = 0;
    uint32_t mapType = 0;
    uint32_t mapLength = 0;
};

// Reads and checks the header at the start of the bytes.
void RASReadHeader_(std::span<const uint8_t> bytes, RASFile& file);
// Decodes a whole file's bytes into the image.
void RASDecode(std::span<const uint8_t> bytes, Qimg& img);
// Encodes an image of 8, 24 or 32 bits per pixel.
void RASEncode(const Qimg& img, bool byteEncoded, ByteWriter& out);

void RASOpen_(RASFile& file, const std::string& name);
void RASLoad(const std::string& name, Qimg& img);
void RASSave(const std::string& name, const Qimg& img);
void RASInfo(const std::string& name, FFInfoRec& info);
// Byte-encoded output (the default) or standard output.
void RASSetRLE(bool on);

}  // namespace kiv
