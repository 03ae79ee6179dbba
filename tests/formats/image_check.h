// Helpers of the format tests: test images, ImageMagick as an independent reader and writer, and
// pixel comparisons.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "media/image.h"

namespace kiv_test {

using Rgb = std::array<uint8_t, 3>;

// The colour of a pixel as red, green, blue; 15- and 16-bit channels widened by a left shift.
inline Rgb PixelRgb(const Qimg& img, int32_t x, int32_t y) {
    const uint8_t* p = img.data + (static_cast<size_t>(y) * img.width + x) * img.bypp;
    uint8_t bgr[3];
    switch (img.bpp) {
        case 8: std::copy_n(img.pal + 3 * p[0], 3, bgr); break;
        case 15: kiv::Conv15To24(1, bgr, p); break;
        case 16: kiv::Conv16To24(1, bgr, p); break;
        default: std::copy_n(p, 3, bgr); break;
    }
    return {bgr[2], bgr[1], bgr[0]};
}

// An image whose pixels differ from their neighbours, with runs where rows repeat a colour.
inline void MakeTestImage(kiv::Image& img, int32_t w, int32_t h, int32_t bpp, uint32_t seed = 1) {
    kiv::_imgalloc_(*img, w, h, bpp, 1, "Test.img");
    uint32_t state = seed * 2654435761U;
    for (int32_t i = 0; i < img->size; ++i) {
        const int32_t pixel = i / img->bypp;
        if (pixel % w >= w / 2 && pixel % w > 0) {  // the right half of each row repeats its first pixel
            img->data[i] = img->data[i - img->bypp];
            continue;
        }
        state = state * 1103515245U + 12345U;
        img->data[i] = static_cast<uint8_t>(state >> 16);
    }
    for (int i = 0; i < 768; ++i) img->pal[i] = static_cast<uint8_t>(i * 7 + 3);
    if (bpp == 15)
        for (int32_t i = 1; i < img->size; i += 2) img->data[i] &= 0x7F;
}

inline int Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

struct Ppm {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb At(int32_t x, int32_t y) const {
        const size_t i = 3 * (static_cast<size_t>(y) * width + x);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// What ImageMagick reads from a file, as 8-bit red, green, blue.
inline Ppm MagickRead(const std::string& file) {
    const std::string out = file + ".ref.ppm";
    Ppm ppm;
    if (Shell("convert '" + file + "' -auto-orient -alpha off -depth 8 ppm:'" + out + "'") != 0) return ppm;
    std::ifstream in(out, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> ppm.width >> ppm.height >> max;
    in.get();
    ppm.rgb.assign(std::istreambuf_iterator<char>(in), {});
    return ppm;
}

// Writes a binary PPM of the image's colours, for ImageMagick to turn into other formats.
inline void WritePpm(const Qimg& img, const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << img.width << " " << img.height << "\n255\n";
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) {
            const Rgb c = PixelRgb(img, x, y);
            out.write(reinterpret_cast<const char*>(c.data()), 3);
        }
}

// The image shows the colours that ImageMagick reads from the file; channels compare in their
// top bits (5 for 15- and 16-bit images, whose widening differs between readers).
inline void ExpectSameAsMagick(const Qimg& img, const std::string& file, int bits = 8) {
    const Ppm ref = MagickRead(file);
    ASSERT_EQ(ref.width, img.width) << file;
    ASSERT_EQ(ref.height, img.height) << file;
    ASSERT_EQ(ref.rgb.size(), static_cast<size_t>(3 * img.width * img.height)) << file;
    const int shift = 8 - bits;
    int errors = 0;
    for (int32_t y = 0; y < img.height && errors < 5; ++y)
        for (int32_t x = 0; x < img.width && errors < 5; ++x) {
            const Rgb ours = PixelRgb(img, x, y);
            const Rgb theirs = ref.At(x, y);
            for (int c = 0; c < 3; ++c)
                if ((ours[c] >> shift) != (theirs[c] >> shift)) {
                    ADD_FAILURE() << file << " pixel " << x << "," << y << " channel " << c << ": ours " << int(ours[c])
                                  << " theirs " << int(theirs[c]);
                    ++errors;
                    break;
                }
        }
}

inline std::vector<uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The CRC-32 of PNG chunks and of zlib.
inline uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// Runs a routine in an export's frame: the error pair it raised, or (0, 0).
template <class Body>
std::pair<int32_t, int32_t> ErrorOf(Body&& body) {
    const kiv::ExportBase base;
    try {
        kiv::Monitored("Test.Routine", body);
    } catch (const kiv::EMon&) {
        return {kiv::GetErrorGroup(), kiv::GetErrorCode()};
    }
    return {0, 0};
}

}  // namespace kiv_test
