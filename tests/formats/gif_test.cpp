#include "formats/still/ff_gif.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/still/gif_lzw.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/memory.h"
#include "im_tools.h"
#include "media/image.h"
#include "test_util.h"

namespace {

using namespace kiv;
using kiv_test::Bytes;

// A small GIF writer for exact cases: 8-bit literal codes with a clear code before the table
// would widen them, so that any decoder reads the pixels as given.
struct TestImage {
    int32_t left = 0, top = 0, width = 0, height = 0;
    Bytes pixels;
    bool control = true;
    int32_t delay = 0;
    int32_t disposal = 0;
    int32_t transparent = -1;    // with the flag set
    int32_t unflaggedIndex = 0;  // the index byte when the flag is not set
    std::vector<uint32_t> local;
    bool interlaced = false;
    Bytes between;  // blocks between the control extension and the descriptor
};

void PutTable(Bytes& out, const std::vector<uint32_t>& table) {
    for (const uint32_t rgb : table) {
        out.push_back(static_cast<uint8_t>(rgb >> 16));
        out.push_back(static_cast<uint8_t>(rgb >> 8));
        out.push_back(static_cast<uint8_t>(rgb));
    }
}

uint8_t TableBits(size_t entries) {
    uint8_t bits = 0;
    while ((2U << bits) < entries) ++bits;
    return bits;
}

Bytes Lzw(const Bytes& indices) {
    constexpr uint32_t kClear = 256, kEnd = 257;
    Bytes packed;
    uint32_t buffer = 0;
    int32_t count = 0;
    const auto put = [&](uint32_t code) {
        buffer |= code << count;
        for (count += 9; count >= 8; count -= 8, buffer >>= 8) packed.push_back(static_cast<uint8_t>(buffer));
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 254 == 0) put(kClear);
        put(indices[i]);
    }
    put(kEnd);
    if (count > 0) packed.push_back(static_cast<uint8_t>(buffer));
    Bytes out{8};
    for (size_t i = 0; i < packed.size(); i += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - i);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
                   packed.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    out.push_back(0);
    return out;
}

Bytes InterlaceOrder(const TestImage& image) {
    Bytes rows;
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int32_t y = start; y < image.height; y += step)
            rows.insert(rows.end(), image.pixels.begin() + y * image.width,
                        image.pixels.begin() + (y + 1) * image.width);
    return rows;
}

void PutU16(Bytes& out, int32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

[[maybe_unused]] Bytes BuildGif(int32_t width, int32_t height, const std::vector<uint32_t>& global, int32_t background,
                                const std::vector<TestImage>& images) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    PutU16(out, width);
    PutU16(out, height);
    out.push_back(global.empty() ? 0 : static_cast<uint8_t>(0x80 | TableBits(global.size())));
    out.push_back(static_cast<uint8_t>(background));
    out.push_back(0);
    PutTable(out, global);
    for (const TestImage& image : images) {
        if (image.control) {
            const bool flag = image.transparent >= 0;
            out.insert(out.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(image.disposal << 2 | (flag ? 1 : 0))});
            PutU16(out, image.delay);
            out.push_back(static_cast<uint8_t>(flag ? image.transparent : image.unflaggedIndex));
            out.push_back(0);
        }
        out.insert(out.end(), image.between.begin(), image.between.end());
        out.push_back(0x2C);
        PutU16(out, image.left);
        PutU16(out, image.top);
        PutU16(out, image.width);
        PutU16(out, image.height);
        uint8_t packed = image.interlaced ? 0x40 : 0;
        if (!image.local.empty()) packed = static_cast<uint8_t>(packed | 0x80 | TableBits(image.local.size()));
        out.push_back(packed);
        PutTable(out, image.local);
        const Bytes data = Lzw(image.interlaced ? InterlaceOrder(image) : image.pixels);
        out.insert(out.end(), data.begin(), data.end());
    }
    out.push_back(0x3B);
    return out;
}

[[maybe_unused]] TestImage Solid(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t index) {
    TestImage image;
    image.left = left;
    image.top = top;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width * height), index);
    return image;
}

const std::vector<uint32_t> kGrey4 = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};

// Our frame as R, G, B, A.
Bytes Rgba(const Qimg& img, const Qimg& alpha) {
    Bytes out;
    for (int32_t i = 0; i < img.width * img.height; ++i) {
        const uint8_t* p = img.pal + 3 * img.data[i];
        out.insert(out.end(), {p[2], p[1], p[0], alpha.data[i]});
    }
    return out;
}

// Pixels that differ, counting every transparent pixel as equal to any other.
int32_t Differences(const Bytes& ours, const Bytes& theirs) {
    if (ours.size() != theirs.size()) return -1;
    int32_t count = 0;
    for (size_t i = 0; i < ours.size(); i += 4) {
        const bool bothClear = ours[i + 3] == 0 && theirs[i + 3] == 0;
        if (!bothClear && std::memcmp(&ours[i], &theirs[i], 4) != 0) ++count;
    }
    return count;
}

class Gif : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = dir / name;
        kiv_test::WriteBytes(path, bytes);
        return path;
    }

    // Every frame of the file as R, G, B, A, read from the start.
    std::vector<Bytes> OurFrames(const std::string& path) {
        std::vector<Bytes> frames;
        GIFFile gif;
        GIFOpen(gif, path, false);
        Image img, alpha;
        for (int32_t i = 0; i < gif.frameCount; ++i) {
            GIFLoadNext(gif, *img, &*alpha);
            frames.push_back(Rgba(*img, *alpha));
        }
        GIFClose(gif);
        return frames;
    }

    void ExpectSameAsImageMagick(const std::string& path) {
        const std::vector<Bytes> theirs = kiv_test::ImFrames(path, dir);
        const std::vector<Bytes> ours = OurFrames(path);
        ASSERT_EQ(ours.size(), theirs.size()) << path;
        for (size_t i = 0; i < ours.size(); ++i)
            EXPECT_EQ(Differences(ours[i], theirs[i]), 0) << path << " frame " << i;
    }

    kiv_test::TempDir dir;
};

TEST_F(Gif, ImagesOfImageMagickAndFfmpegMatchTheirDecoding) {
    const std::string d = dir.path() + "/";
    const struct {
        const char* name;
        std::string command;
    } cases[] = {
        {"still.gif", "convert -size 37x23 gradient:red-blue -colors 200 " + d + "still.gif"},
        {"two.gif", "convert -size 9x5 pattern:checkerboard -monochrome " + d + "two.gif"},
        {"interlaced.gif",
         "convert -size 41x29 plasma:fractal -seed 3 -colors 64 -interlace GIF " + d + "interlaced.gif"},
        {"transparent.gif", "convert -size 20x17 xc:none -fill red -draw 'circle 10,8 10,3' " + d + "transparent.gif"},
        {"local.gif",
         "convert -delay 10 -size 16x12 gradient:red-yellow gradient:blue-green -colors 40 " + d + "local.gif"},
        {"optimised.gif",
         "convert -delay 10 -size 32x24 xc:white -fill blue -draw 'rectangle 2,2 9,9' "
         "\\( +clone -fill red -draw 'rectangle 12,4 20,12' \\) "
         "\\( +clone -fill green -draw 'circle 16,16 16,20' \\) -layers Optimize " +
             d + "optimised.gif"},
        {"background.gif",
         "convert -delay 10 -dispose Background -size 30x20 xc:none -fill blue "
         "-draw 'rectangle 3,3 12,12' \\( -size 30x20 xc:none -fill red -draw 'rectangle 14,5 25,15' "
         "\\) " +
             d + "background.gif"},
        {"previous.gif",
         "convert -delay 10 -size 30x20 xc:yellow -dispose Previous \\( -size 8x8 xc:red -repage "
         "+2+3 \\) \\( -size 8x8 xc:blue -repage +14+6 \\) " +
             d + "previous.gif"},
        {"ffmpeg.gif",
         "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=48x32:rate=10:duration=0.6 -filter_complex "
         "'split[a][b];[a]palettegen[p];[b][p]paletteuse' -y " +
             d + "ffmpeg.gif"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(kiv_test::Run(c.command)) << c.command;
        ExpectSameAsImageMagick(d + c.name);
    }
}

}  // namespace
