// Helpers of the still-image codec tests: test images, their pixels as R, G, B, A, the error pair
// of a failing call, and independent programs that read and write image files.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/img_dispatch.h"
#include "formats/uni_output.h"
#include "foundation/errors.h"
#include "foundation/memory.h"
#include "media/image.h"
#include "test_util.h"

namespace kiv_test {

using Rgba = std::array<uint8_t, 4>;

// An image whose rows mix runs with noise, so that run-length coders meet both; 8-bit images get
// a palette of distinct colours.
inline kiv::Image MakeImage(int32_t width, int32_t height, int32_t bpp, uint32_t seed = 1) {
    kiv::Image img;
    kiv::_imgalloc_(*img, width, height, bpp, 1, "Test.img");
    uint32_t state = seed * 2654435761U + 1;
    const auto next = [&] {
        state = state * 1103515245U + 12345U;
        return static_cast<uint8_t>(state >> 16);
    };
    for (int32_t y = 0; y < height; ++y) {
        auto row = kiv::ImgRow(*img, y);
        for (size_t i = 0; i < row.size(); ++i) row[i] = (i / 7 + static_cast<size_t>(y)) % 3 == 0 ? 128 : next();
    }
    for (int i = 0; i < 768; ++i) img->pal[i] = static_cast<uint8_t>(i * 37 + 11);
    return img;
}

inline Rgba PixelOf(const Qimg& img, int32_t x, int32_t y) {
    const uint8_t* p = img.data + (static_cast<size_t>(y) * img.width + x) * img.bypp;
    if (img.bpp == 8) return {img.pal[3 * p[0] + 2], img.pal[3 * p[0] + 1], img.pal[3 * p[0]], 255};
    if (img.bpp == 15 || img.bpp == 16) {
        uint8_t bgr[3];
        (img.bpp == 15 ? kiv::Conv15To24 : kiv::Conv16To24)(1, bgr, p);
        return {bgr[2], bgr[1], bgr[0], 255};
    }
    return {p[2], p[1], p[0], img.bpp == 32 ? p[3] : uint8_t{255}};
}

// The blue byte of a palette entry.
inline uint8_t PalBlue(const Qimg& img, size_t index) { return img.pal[3 * index]; }

// The pixels as R, G, B, A, row after row.
inline std::vector<uint8_t> RgbaOf(const Qimg& img, bool withAlpha) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x) {
            Rgba p = PixelOf(img, x, y);
            if (!withAlpha) p[3] = 255;
            out.insert(out.end(), p.begin(), p.end());
        }
    return out;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool RunTool(const std::string& command) {
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// The pixels of a file as ImageMagick reads them, as R, G, B, A bytes.
inline std::vector<uint8_t> MagickRgba(const std::string& file, const std::string& scratch) {
    if (!RunTool("convert '" + file + "' -depth 8 rgba:'" + scratch + "'")) return {};
    return ReadBytes(scratch);
}

// The pixels of a file as ffmpeg decodes them, as R, G, B, A bytes.
inline std::vector<uint8_t> FfmpegRgba(const std::string& file, const std::string& scratch) {
    if (!RunTool("ffmpeg -y -loglevel error -i '" + file + "' -f rawvideo -pix_fmt rgba '" + scratch + "'")) return {};
    return ReadBytes(scratch);
}

// The pixels of a file that a netpbm program turns into a PNM file, as ImageMagick reads that.
inline std::vector<uint8_t> NetpbmRgba(const std::string& tool, const std::string& file, const std::string& scratch) {
    if (!RunTool(tool + " '" + file + "' > '" + scratch + ".pnm'")) return {};
    return MagickRgba(scratch + ".pnm", scratch);
}

// A binary pixel map (or grey map, taking the red samples) of R, G, B, A pixels.
inline std::vector<uint8_t> PnmBytes(std::span<const uint8_t> rgba, int32_t width, int32_t height, bool grey) {
    const std::string header =
        std::string(grey ? "P5\n" : "P6\n") + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    for (size_t i = 0; i < rgba.size(); i += 4)
        out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + (grey ? 1 : 3));
    return out;
}

// Writes raw R, G, B, A pixels as a file of the format that the name's prefix or extension selects.
inline bool MagickWrite(std::span<const uint8_t> rgba, int32_t width, int32_t height, const std::string& raw,
                        const std::string& options, const std::string& target) {
    WriteBytes(raw, rgba);
    return RunTool("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " -depth 8 rgba:'" + raw +
                   "' " + options + " '" + target + "'");
}

// Saves an image of the depth and expects ImageMagick to read its colours from the file (and its
// alpha when the file keeps it), with the caller's image unchanged.
template <class Save>
void ExpectSavedUnchanged(int32_t bpp, bool keepsAlpha, const TempDir& dir, const std::string& name, Save&& save) {
    SCOPED_TRACE(testing::Message() << "depth " << bpp);
    const kiv::Image img = MakeImage(7, 3, bpp);
    const std::vector<uint8_t> before(img->data, img->data + img->size);
    save(dir / name, *img);
    EXPECT_EQ(img->bpp, bpp);
    EXPECT_EQ(std::vector(img->data, img->data + img->size), before);
    auto read = MagickRgba(dir / name, dir / "saved.raw");
    if (!keepsAlpha)
        for (size_t i = 3; i < read.size(); i += 4) read[i] = 255;
    EXPECT_EQ(read, RgbaOf(*img, keepsAlpha));
}

// Writes the image through a universal output whose settings carry the codec value, then loads
// and describes the file by its extension; returns the description.
inline kiv::FFInfoRec ThroughDispatch(const TempDir& dir, const std::string& name, int32_t formatId, int32_t codec,
                                      const Qimg& img, bool keepsAlpha) {
    kiv::UniRec uni;
    kiv::UniCreate(uni, dir / name);
    kiv::FFSaveRec settings;
    settings.valid = true;
    settings.formatId = formatId;
    settings.codec = codec;
    kiv::UniSetSaveSettings(uni, settings);
    kiv::UniImgSave(uni, img);
    kiv::UniClose(uni);
    kiv::Image back;
    kiv::ImgLoad(dir / name, *back, K_AUTO, nullptr);
    EXPECT_EQ(RgbaOf(*back, keepsAlpha), RgbaOf(img, keepsAlpha));
    kiv::FFInfoRec info;
    kiv::FFInfo(dir / name, K_AUTO, info, kiv::FileScan{});
    return info;
}

// The error pair that a failing body left, or (0, 0).
template <class Body>
std::pair<int32_t, int32_t> ErrorOf(Body&& body) {
    const kiv::ExportBase base;
    try {
        kiv::Monitored("Test.Routine", body);
    } catch (const kiv::EMon&) {
    }
    return {kiv::GetErrorGroup(), kiv::GetErrorCode()};
}

}  // namespace kiv_test
