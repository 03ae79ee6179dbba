// TIFF images through libtiff, and a small reader of single tag values.
#pragma once

#include <cstdint>
#include <string>

#include "formats/ff_info.h"
#include "kiv.h"

namespace kiv {

namespace tiff_compression {
inline constexpr int32_t kNone = 1;
inline constexpr int32_t kCcittRle = 2;
inline constexpr int32_t kCcittFax3 = 3;
inline constexpr int32_t kCcittFax4 = 4;
inline constexpr int32_t kLzw = 5;
inline constexpr int32_t kJpeg = 7;
inline constexpr int32_t kPackBits = 32773;
inline constexpr int32_t kDeflate = 32946;
inline constexpr int32_t kAdobeDeflate = 8;  // the same codec under its registered code
}  // namespace tiff_compression

void TIFLoad(const std::string& name, Qimg& img);
void TIFSave(const std::string& name, const Qimg& img);
void TIFInfo(const std::string& name, FFInfoRec& info);

// The compression of written files; a code that the writer does not know writes them uncompressed.
void TIFSetCompression(int32_t code);
// The 16-bit grey samples that become 0 and 255; K_AUTO in either takes the image's extreme.
void TIFSet16to8bitGrayRange(int32_t low, int32_t high);

// The number of bytes of the tag's value in the first directory, copied into the buffer when one
// is given and limited to its size; 0 when the tag is absent. Tag 34071 gives its whole byte
// count, any other tag the size of one value. Values come in the machine's byte order.
int32_t TIFGetTag(const std::string& name, int32_t tag, uint8_t* buffer, int32_t size);

}  // namespace kiv
