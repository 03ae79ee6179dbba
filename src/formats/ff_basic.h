// What every writer shares: the colour depths that each format accepts, the preparation of an
// image for a writer (padding to a block size and conversion to an accepted depth), and small
// helpers for FourCC codes and frame-count arithmetic.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "kiv.h"
#include "media/image.h"

namespace kiv {

// The depth that the writer of a format takes for an input depth; 0 when the format takes no
// images, K_AUTO when it has no writer of images or sound.
int32_t FFGetBpp(int32_t formatId, int32_t inputBpp);

// The image that a writer writes: the caller's image, or a padded and/or converted copy that the
// record owns. The caller's image is never changed.
class FFWriteInfo {
public:
    const Qimg& image() const { return *image_; }

private:
    friend void FFInit(int32_t formatId, FFWriteInfo& info, const Qimg& img, int32_t block);
    friend void FFDone(FFWriteInfo& info);
    const Qimg* image_ = nullptr;
    Image temp_;
};

// Pads width and height to multiples of block (black on the right and at the bottom) and converts
// to the format's accepted depth without dithering. (14, 1) when the image holds no pixels or the
// format has no row in the depth table.
void FFInit(int32_t formatId, FFWriteInfo& info, const Qimg& img, int32_t block);
// Frees the copy and clears the record.
void FFDone(FFWriteInfo& info);

// a in the lowest byte, d in the highest.
constexpr uint32_t FFMakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
// The four bytes as characters, lowest first; a zero byte stays a character of code 0.
std::string FFFourCCToStr(uint32_t fourCC);

// count / rate when both are above 0, else 0.
double FFCalcSeconds(int32_t count, double rate);
// a * b truncated toward zero when both are above 0, else 0.
int32_t FFCalcCount(double a, double b);
// The readers' frame number, from 1, of a frame counted from 0. The largest number stays as it
// is: beyond the end of any file, whose frame counts are 32-bit.
inline int32_t FFFrameFromIndex(int32_t index) {
    return index < std::numeric_limits<int32_t>::max() ? index + 1 : index;
}

}  // namespace kiv
