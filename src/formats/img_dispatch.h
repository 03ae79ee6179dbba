// Single-image load and save by format id, and the format information of any readable file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/ff_info.h"

namespace kiv {

inline constexpr const char* kUncompressedVideoText = "Uncompressed, full frames";
inline constexpr const char* kUncompressedAudioText = "PCM, uncompressed";

// Loads a still image; K_AUTO takes the format from the name's extension. With alpha given, it
// receives an 8-bit plane of the image's size: the fourth bytes of a 32-bit image, else opaque.
void ImgLoad(const std::string& name, Qimg& img, int32_t formatId, Qimg* alpha);
// Writes a still image; K_AUTO takes the writer from the name's extension.
void ImgSave(const std::string& name, const Qimg& img, int32_t formatId);
// Describes any readable file through its format's Info routine; K_AUTO takes the format from the
// name's extension.
void FFInfo(const std::string& name, int32_t formatId, FFInfoRec& info, const FileScan& scan);

// The fourth byte of each 4-byte pixel into consecutive alpha bytes.
void ImgGetAlpha32_(std::span<const uint8_t> pixels, std::span<uint8_t> alpha);
// alpha becomes the alpha plane of img as ImgLoad describes it, in a block of the given name.
void ImgMakeAlpha(const Qimg& img, Qimg& alpha, std::string_view blockName);

}  // namespace kiv
