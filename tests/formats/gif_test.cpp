#include "formats/still/ff_gif.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/memory.h"
#include "image_check.h"
#include "media/image.h"
#include "test_util.h"

namespace {

using namespace kiv;
using Bytes = std::vector<uint8_t>;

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
    Bytes between;        // blocks between the control extension and the descriptor
    int32_t growing = 0;  // coded by LzwWithoutClear with this minimum code size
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

// A true LZW coder that sends one clear code at the start and none when
// the table is full: from then on its codes stay at 12 bits and no entry is added, as GIF89a
// allows (a "deferred clear code").
Bytes LzwWithoutClear(const Bytes& indices, int32_t minCodeSize) {
    constexpr uint32_t kMaxCodes = 4096;
    const uint32_t kClear = 1U << minCodeSize, kEnd = kClear + 1;
    Bytes packed;
    uint32_t buffer = 0, next = kClear + 2;
    int32_t count = 0, width = minCodeSize + 1;
    const auto put = [&](uint32_t code) {
        buffer |= code << count;
        for (count += width; count >= 8; count -= 8, buffer >>= 8) packed.push_back(static_cast<uint8_t>(buffer));
        if (next >= 1U << width && width < 12) ++width;  // the decoder widens one code later
    };
    put(kClear);
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
    uint32_t string = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const auto found = table.find({string, indices[i]});
        if (found != table.end()) {
            string = found->second;
            continue;
        }
        put(string);
        if (next < kMaxCodes) table[{string, indices[i]}] = next++;
        string = indices[i];
    }
    put(string);
    put(kEnd);
    if (count > 0) packed.push_back(static_cast<uint8_t>(buffer));
    Bytes out{static_cast<uint8_t>(minCodeSize)};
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
            rows.insert(rows.end(), image.pixels.begin() + std::ptrdiff_t{y} * image.width,
                        image.pixels.begin() + std::ptrdiff_t{y + 1} * image.width);
    return rows;
}

void PutU16(Bytes& out, int32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

Bytes BuildGif(int32_t width, int32_t height, const std::vector<uint32_t>& global, int32_t background,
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
        const Bytes& indices = image.interlaced ? InterlaceOrder(image) : image.pixels;
        const Bytes data = image.growing > 0 ? LzwWithoutClear(indices, image.growing) : Lzw(indices);
        out.insert(out.end(), data.begin(), data.end());
    }
    out.push_back(0x3B);
    return out;
}

TestImage Solid(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t index) {
    TestImage image;
    image.left = left;
    image.top = top;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), index);
    return image;
}

const std::vector<uint32_t> kGrey4 = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};

struct Frame {
    Bytes pixels;
    Bytes palette;
    Bytes alpha;
    bool operator==(const Frame&) const = default;
};

Frame Snapshot(const Qimg& img, const Qimg* alpha) {
    Frame f{Bytes(img.data, img.data + img.size), Bytes(img.pal, img.pal + 768), {}};
    if (alpha != nullptr) f.alpha.assign(alpha->data, alpha->data + alpha->size);
    return f;
}

std::vector<Frame> FromStart(const std::string& path) {
    std::vector<Frame> frames;
    GIFFile gif;
    GIFOpen(gif, path, false);
    Image img, alpha;
    for (int32_t i = 0; i < gif.frameCount; ++i) {
        GIFLoadNext(gif, *img, &*alpha);
        frames.push_back(Snapshot(*img, &*alpha));
    }
    GIFClose(gif);
    return frames;
}

// A frame as R, G, B, A.
Bytes Rgba(const Frame& frame) {
    Bytes out;
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        const uint8_t* p = frame.palette.data() + 3 * size_t{frame.pixels[i]};
        out.insert(out.end(), {p[2], p[1], p[0], frame.alpha[i]});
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

using kiv_test::ErrorOf;

bool Runs(const std::string& command) { return kiv_test::Shell(command + " >/dev/null") == 0; }

// ImageMagick's frames of a file, composed on the screen: w x h x 4 bytes of R, G, B, A each.
std::vector<Bytes> ImFrames(const std::string& path, const kiv_test::TempDir& dir) {
    const std::string pattern = dir / "im-frame-%04d.rgba";
    EXPECT_TRUE(Runs("convert '" + path + "' -coalesce +adjoin -depth 8 'rgba:" + pattern + "'")) << path;
    std::vector<Bytes> frames;
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "im-frame-%04d.rgba", i);
        const std::string file = dir / name;
        if (!std::filesystem::exists(file)) break;
        frames.push_back(kiv_test::ReadBytes(file));
        std::filesystem::remove(file);
    }
    return frames;
}

class Gif : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        std::string path = dir / name;
        kiv_test::WriteBytes(path, bytes);
        return path;
    }

    void ExpectSameAsImageMagick(const std::string& path) {
        const std::vector<Bytes> theirs = ImFrames(path, dir);
        const std::vector<Frame> ours = FromStart(path);
        ASSERT_EQ(ours.size(), theirs.size()) << path;
        for (size_t i = 0; i < ours.size(); ++i)
            EXPECT_EQ(Differences(Rgba(ours[i]), theirs[i]), 0) << path << " frame " << i;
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
        ASSERT_TRUE(Runs(c.command)) << c.command;
        ExpectSameAsImageMagick(d + c.name);
    }
}

TEST_F(Gif, DelaysBecomeAFrameRateWithRepeatedImages) {
    const struct {
        std::vector<int32_t> delays;
        double fps;
        int32_t frames;
        double quickFps;
    } cases[] = {
        {{10, 20, 0, 30}, 10.0, 7, 10.0},
        {{3, 6}, 100.0 / 3, 3, 33.0},
        {{10, 15, 25}, 10.0, 5, 10.0},  // 1.5 and 2.5 round to even
        {{0, 0}, 0.0, 2, 0.0},
    };
    for (const auto& c : cases) {
        std::vector<TestImage> images;
        for (const int32_t delay : c.delays) {
            images.push_back(Solid(0, 0, 4, 4, static_cast<uint8_t>(images.size())));
            images.back().delay = delay;
        }
        const std::string path =
            Write("timing" + std::to_string(&c - cases) + ".gif", BuildGif(4, 4, kGrey4, 0, images));
        FFInfoRec full, quick;
        GIFInfo(path, full, true);
        GIFInfo(path, quick, false);
        EXPECT_NEAR(full.fps, c.fps, 1e-9);
        EXPECT_EQ(full.frames, c.frames);
        EXPECT_EQ(quick.fps, c.quickFps);
        EXPECT_EQ(quick.frames, 1);
        EXPECT_EQ(full.videoCompression, "Variable-Length-Code LZW (Lempel-Ziv & Welch)");
        EXPECT_TRUE(full.hasVideo && full.videoReadable);

        // The frames of each image are its repeats: image 2 of delays 10, 20 stands twice.
        GIFFile gif;
        GIFOpen(gif, path, false);
        std::vector<uint8_t> shown;
        Image img;
        for (int32_t i = 0; i < gif.frameCount; ++i) {
            GIFLoadNext(gif, *img, nullptr);
            shown.push_back(img->data[0]);
        }
        EXPECT_EQ(ErrorOf([&] { GIFLoadNext(gif, *img, nullptr); }), std::pair(12, 7));
        GIFClose(gif);
        if (c.frames == 7) {
            EXPECT_EQ(shown, (std::vector<uint8_t>{0, 1, 1, 2, 3, 3, 3}));
        }
    }
}

// Seeking across an image that lasts most of the 31-bit frame range passes its repeats at once.
TEST_F(Gif, SeeksAcrossLongRepeatsLandOnTheirImages) {
    std::vector<TestImage> images;
    for (const int32_t delay : {1, 65535, 1}) {
        images.push_back(Solid(0, 0, 4, 4, static_cast<uint8_t>(images.size())));
        images.back().delay = delay;
    }
    const std::string path = Write("repeats.gif", BuildGif(4, 4, kGrey4, 0, images));
    GIFFile gif;
    GIFOpen(gif, path, false);
    ASSERT_EQ(gif.frameCount, 65537);
    Image img;
    for (const auto& [frame, shown] : {std::pair(65537, 2), std::pair(65536, 1), std::pair(2, 1), std::pair(1, 0)}) {
        GIFLoad(gif, *img, frame, 0, nullptr);
        EXPECT_EQ(img->data[0], shown) << frame;
    }
    GIFLoadNext(gif, *img, nullptr);
    EXPECT_EQ(img->data[0], 1);
    GIFClose(gif);
}

TEST_F(Gif, DisposalTransparencyAndClippingComposeTheFrames) {
    int32_t files = 0;
    const auto frames = [&](const std::vector<TestImage>& images, int32_t background) {
        const std::string path =
            Write("compose" + std::to_string(++files) + ".gif", BuildGif(6, 1, kGrey4, background, images));
        std::vector<Frame> shown = FromStart(path);
        std::filesystem::remove(path);
        return shown;
    };
    const Bytes opaque(6, 255);

    // A partial image keys out its transparent index; without the flag the index is a colour.
    TestImage keyed = Solid(1, 0, 3, 1, 2);
    keyed.pixels[1] = 3;
    keyed.transparent = 3;
    TestImage unflagged = keyed;
    unflagged.transparent = -1;
    unflagged.unflaggedIndex = 3;
    auto shown = frames({Solid(0, 0, 6, 1, 1), keyed, unflagged}, 0);
    EXPECT_EQ(shown[1].pixels, (Bytes{1, 2, 1, 2, 1, 1}));
    EXPECT_EQ(shown[1].alpha, opaque);
    EXPECT_EQ(shown[2].pixels, (Bytes{1, 2, 3, 2, 1, 1}));
    EXPECT_EQ(shown[2].alpha, opaque);  // no transparency: opaque, not the last frame's plane

    // A full-screen first image copies its transparent pixels, which the alpha plane clears; a
    // full-screen image over one left in place keys them out.
    TestImage first = Solid(0, 0, 6, 1, 3);
    first.pixels = {3, 1, 1, 3, 1, 1};
    first.transparent = 3;
    first.disposal = 1;
    TestImage second = Solid(0, 0, 6, 1, 2);
    second.pixels = {2, 3, 3, 3, 3, 2};
    second.transparent = 3;
    shown = frames({first, second}, 0);
    EXPECT_EQ(shown[0].pixels, (Bytes{3, 1, 1, 3, 1, 1}));
    EXPECT_EQ(shown[0].alpha, (Bytes{0, 255, 255, 0, 255, 255}));
    EXPECT_EQ(shown[1].pixels, (Bytes{2, 1, 1, 3, 1, 2}));
    EXPECT_EQ(shown[1].alpha, (Bytes{255, 255, 255, 0, 255, 255}));

    // Disposal 2 restores the background index, 3 what the image covered; images are clipped to
    // the screen, and one beyond it draws nothing.
    TestImage toBackground = Solid(2, 0, 2, 1, 3);
    toBackground.disposal = 2;
    TestImage toPrevious = Solid(0, 0, 2, 1, 2);
    toPrevious.disposal = 3;
    shown = frames({Solid(0, 0, 6, 1, 1), toBackground, toPrevious, Solid(4, 0, 9, 3, 2), Solid(7, 0, 3, 1, 3)}, 0);
    EXPECT_EQ(shown[1].pixels, (Bytes{1, 1, 3, 3, 1, 1}));
    EXPECT_EQ(shown[2].pixels, (Bytes{2, 2, 0, 0, 1, 1}));
    EXPECT_EQ(shown[3].pixels, (Bytes{1, 1, 0, 0, 2, 2}));
    EXPECT_EQ(shown[4].pixels, shown[3].pixels);

    // Extensions, whose sub-blocks may hold zero bytes, may stand between the control extension
    // and its image.
    TestImage afterExtensions = Solid(0, 0, 2, 1, 3);
    afterExtensions.transparent = 3;
    afterExtensions.between = {0x21, 0xFE, 3,   'a', 0,   'b', 0,  // comment
                               0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                               'E',  '2',  '.', '0', 3,   1,   0,   0,   0};  // application
    shown = frames({Solid(0, 0, 6, 1, 1), afterExtensions}, 0);
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[1].pixels, (Bytes{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(shown[1].alpha, opaque);
}

// A partial image whose own table is full leaves no entry for the canvas's other colours: they
// take the nearest entry (green weighs most, then red, then blue).
TEST_F(Gif, ACanvasColourWithoutRoomTakesTheNearestEntry) {
    const TestImage full = Solid(0, 0, 257, 1, 1);  // 0x555555 everywhere
    TestImage partial = Solid(0, 0, 256, 1, 0);
    for (size_t i = 0; i < 256; ++i) {
        partial.pixels[i] = static_cast<uint8_t>(i);
        partial.local.push_back(static_cast<uint32_t>(i << 16 | 200));  // red i, no green, blue 200
    }
    const std::vector<Frame> shown = FromStart(Write("full-table.gif", BuildGif(257, 1, kGrey4, 0, {full, partial})));
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[1].pixels[255], 255);
    EXPECT_EQ(shown[1].pixels[256], 85);
    const uint8_t* entry = shown[1].palette.data() + size_t{3} * 85;
    EXPECT_EQ(Bytes(entry, entry + 3), (Bytes{200, 0, 85}));
}

// A pixel drawn opaque keeps its colour when a later image takes its index as the transparent
// one, and when the index changes again; the alpha plane marks where the canvas holds the
// current image's transparent index.
TEST_F(Gif, OpaquePixelsKeepTheirColourWhenTheTransparentIndexChanges) {
    std::vector<uint32_t> palette(256, 0x808080);
    palette[9] = 0xFF0000;
    palette[200] = 0x0000FF;
    palette[3] = 0x00FF00;
    TestImage red = Solid(0, 0, 6, 4, 9);
    TestImage clear = Solid(0, 0, 6, 4, 9);
    clear.transparent = 9;
    TestImage patch = Solid(1, 1, 2, 2, 3);
    patch.pixels[3] = 200;
    patch.transparent = 200;
    for (TestImage* image : {&red, &clear, &patch}) image->delay = 10;
    const std::string path = Write("rekeyed.gif", BuildGif(6, 4, palette, 0, {red, clear, patch}));
    const std::vector<Frame> ours = FromStart(path);
    ASSERT_EQ(ours.size(), 3U);
    ASSERT_TRUE(Runs("ffmpeg -nostdin -v error -y -i '" + path + "' -fps_mode passthrough -f rawvideo -pix_fmt rgba '" +
                     dir / "ffmpeg.rgba" + "'"));
    const Bytes theirs = kiv_test::ReadBytes(dir / "ffmpeg.rgba");
    ASSERT_EQ(theirs.size(), size_t{6} * 4 * 4 * 3);
    const Bytes last(theirs.begin() + std::ptrdiff_t{2} * 6 * 4 * 4, theirs.end());
    EXPECT_EQ(Rgba(ours[2]), last);
    EXPECT_EQ(Rgba(ours[2]), ImFrames(path, dir).at(2));
    EXPECT_EQ(ours[1].alpha, Bytes(24, 0));  // the canvas holds index 9 everywhere
}

// Thousands of two-pixel images, each with a table of its own and another transparent index, on a
// screen of a million pixels: composing costs the images' pixels, not the screen for each of them
// (which took minutes). Each image leaves one pixel of its own colour and keys out the other, over
// a first image whose transparent stripe stays transparent; the last frame is ffmpeg's. The tables
// draw on 60 colours, so that the frame's 8 bits hold them all.
TEST_F(Gif, ManyTinyImagesWithTablesOfTheirOwnComposeTheirPixelsOnly) {
    constexpr int32_t kWidth = 1000, kHeight = 1000, kImages = 6000;
    TestImage first = Solid(0, 0, kWidth, kHeight, 1);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 970; x < 990; ++x) first.pixels[static_cast<size_t>(y) * kWidth + x] = 3;
    first.transparent = 3;
    first.growing = 2;
    std::vector<TestImage> images = {first};
    for (int32_t i = 0; i < kImages; ++i) {
        const auto key = static_cast<uint8_t>(i % 4);
        TestImage tiny = Solid(i % 80 * 12, i / 80 * 13, 2, 1, static_cast<uint8_t>((key + 1 + i % 3) % 4));
        tiny.pixels[1] = key;
        tiny.transparent = key;
        for (uint32_t c = 0; c < 4; ++c) tiny.local.push_back((static_cast<uint32_t>(i) * 7 + c * 13) % 60 * 0x030405U);
        images.push_back(tiny);
    }
    const std::string path = Write("tiny.gif", BuildGif(kWidth, kHeight, kGrey4, 0, images));
    GIFFile gif;
    GIFOpen(gif, path, false);
    ASSERT_EQ(gif.frameCount, kImages + 1);
    Image img, alpha;
    GIFLoad(gif, *img, gif.frameCount, 0, &*alpha);
    const Frame ours = Snapshot(*img, &*alpha);
    GIFClose(gif);
    ASSERT_TRUE(Runs("ffmpeg -nostdin -v error -y -i '" + path + "' -vf 'select=eq(n\\," + std::to_string(kImages) +
                     ")' -fps_mode passthrough -frames:v 1 -f rawvideo -pix_fmt rgba '" + dir / "last.rgba" + "'"));
    EXPECT_EQ(Differences(Rgba(ours), kiv_test::ReadBytes(dir / "last.rgba")), 0);
    EXPECT_EQ(std::ranges::count(ours.alpha, 0), 20 * kHeight);
}

// A code stream that goes on once the table holds 4096 entries, without a clear code, decodes on
// with the table as it stands, as ImageMagick and ffmpeg read it.
TEST_F(Gif, CodesAfterAFullTableWithoutAClearCode) {
    for (const auto& [minCodeSize, side] : {std::pair{8, 96}, std::pair{8, 300}, std::pair{2, 400}}) {
        SCOPED_TRACE(minCodeSize);
        TestImage noise = Solid(0, 0, side, side, 0);
        noise.pixels = kiv_test::Noise(noise.pixels.size(), 5);
        for (uint8_t& p : noise.pixels) p = static_cast<uint8_t>(p % (1U << minCodeSize));
        noise.growing = minCodeSize;
        std::vector<uint32_t> palette;
        for (uint32_t i = 0; i < (1U << std::max(minCodeSize, 1)); ++i) palette.push_back(i * 0x010305U);
        const std::string path = Write("no-clear.gif", BuildGif(side, side, palette, 0, {noise}));
        ExpectSameAsImageMagick(path);
        const std::vector<Frame> ours = FromStart(path);
        ASSERT_EQ(ours.size(), 1U);
        EXPECT_EQ(ours[0].pixels, noise.pixels);
        ASSERT_TRUE(Runs("ffmpeg -nostdin -v error -y -i '" + path + "' -f rawvideo -pix_fmt rgba '" +
                         dir / "ffmpeg.rgba" + "'"));
        EXPECT_EQ(Rgba(ours[0]), kiv_test::ReadBytes(dir / "ffmpeg.rgba"));
    }
}

TEST_F(Gif, InterlacedAndClippedImagesMatchImageMagick) {
    TestImage tall = Solid(0, 0, 7, 13, 0);
    for (size_t i = 0; i < tall.pixels.size(); ++i) tall.pixels[i] = static_cast<uint8_t>(i * 7 % 4);
    tall.interlaced = true;
    TestImage wide = Solid(2, 9, 20, 9, 1);
    for (size_t i = 0; i < wide.pixels.size(); ++i) wide.pixels[i] = static_cast<uint8_t>(i % 3);
    wide.delay = 10;
    tall.delay = 10;
    ExpectSameAsImageMagick(Write("clipped.gif", BuildGif(7, 13, kGrey4, 1, {tall, wide})));
}

// An animation on local and global palettes, with all disposal methods and transparency.
std::string MakeAnimation(const kiv_test::TempDir& dir, const std::string& name) {
    std::string path = dir / name;
    EXPECT_TRUE(
        Runs("convert -delay 10 -size 24x16 xc:white -fill blue -draw 'rectangle 2,2 9,9' "
             "\\( +clone -fill red -draw 'rectangle 12,4 20,12' -set delay 20 \\) "
             "\\( +clone -fill green -draw 'circle 12,8 12,12' \\) -layers Optimize "
             "-dispose Previous \\( -size 6x6 xc:orange -repage 24x16+3+3 \\) "
             "-dispose Background \\( -size 5x5 xc:purple -repage 24x16+15+9 \\) '" +
             path + "'"));
    return path;
}

TEST_F(Gif, AnyOrderOfLoadsAndSeeksGivesTheFramesOfReadingFromTheStart) {
    const std::string path = MakeAnimation(dir, "order.gif");
    const std::vector<Frame> expected = FromStart(path);
    ASSERT_EQ(expected.size(), 7U);  // the second and third images stand twice
    const auto pixelsOf = [](Frame f) {
        f.alpha.clear();
        return f;
    };

    GIFFile gif;
    GIFOpen(gif, path, false);
    Image img, alpha, other;
    const auto load = [&](int32_t frame, int32_t flags, bool withAlpha) {
        GIFLoad(gif, *img, frame, flags, withAlpha ? &*alpha : nullptr);
        return Snapshot(*img, withAlpha ? &*alpha : nullptr);
    };
    EXPECT_EQ(load(5, 0, true), expected[4]);
    EXPECT_EQ(load(3, 0, false), pixelsOf(expected[2]));  // back: decoded again from a clean canvas
    EXPECT_EQ(load(0, 0, true), expected[3]);
    EXPECT_EQ(load(4, mvi_flags::kSequential, true), expected[3]);
    alpha->data[0] ^= 1;
    EXPECT_EQ(load(4, mvi_flags::kSequential, true), expected[3]);  // the alpha plane is made again
    EXPECT_EQ(load(6, 0, true), expected[5]);
    EXPECT_EQ(load(1, 0, true), expected[0]);
    GIFSetPos(gif, 4);
    EXPECT_EQ(load(0, 0, true), expected[3]);
    // The image handed in need not be the one of the last frame: the file keeps its canvas.
    GIFLoad(gif, *other, 0, 0, nullptr);
    EXPECT_EQ(Snapshot(*other, nullptr), pixelsOf(expected[4]));
    EXPECT_EQ(load(2, 0, true), expected[1]);
    EXPECT_EQ(ErrorOf([&] { load(8, 0, false); }), std::pair(12, 1));
    EXPECT_EQ(ErrorOf([&] { load(-1, 0, false); }), std::pair(12, 1));
    EXPECT_EQ(load(0, 0, true), expected[2]);
    GIFClose(gif);
}

TEST_F(Gif, TheMovieDispatchReadsFramesWithTheirAlpha) {
    const std::string path = MakeAnimation(dir, "movie.gif");
    const std::vector<Frame> expected = FromStart(path);
    Owned<MviFile> movie = GIFMviOpen(path, FileScan{});
    const MviState state = movie->State();
    EXPECT_EQ(state.width, 24);
    EXPECT_EQ(state.height, 16);
    EXPECT_EQ(state.bpp, 8);
    EXPECT_EQ(state.frameCount, 7);
    EXPECT_EQ(state.fps, 10.0);
    EXPECT_TRUE(movie->FillsAlpha());
    Image img, alpha;
    movie->SetPos(3);
    movie->ImgLoad(*img, 0, mvi_flags::kSequential, &*alpha);
    EXPECT_EQ(Snapshot(*img, &*alpha), expected[2]);
    EXPECT_EQ(movie->State().currentFrame, 3);
    movie->Close();
    EXPECT_EQ(ErrorOf([&] { GIFMviOpen(dir / "missing.gif", FileScan{}); }), std::pair(6, 1));
}

TEST_F(Gif, OpenFilesKeepTheirOwnIndexAndRepeatedScansUseTheCache) {
    const std::string first = MakeAnimation(dir, "first.gif");
    const std::string second = dir / "second.gif";
    ASSERT_TRUE(Runs("convert -delay 5 -size 10x10 xc:red xc:lime xc:blue xc:black '" + second + "'"));
    const std::vector<Frame> a = FromStart(first);
    const std::vector<Frame> b = FromStart(second);

    GIFFile gifA, gifB, quick;
    GIFOpen(gifA, first, false);
    GIFOpen(gifB, second, false);
    GIFOpen(quick, first, true);  // a quick open changes no other file's index
    Image img, alpha;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i < a.size()) {
            GIFLoadNext(gifA, *img, &*alpha);
            EXPECT_EQ(Snapshot(*img, &*alpha), a[i]) << i;
        }
        if (i < b.size()) {
            GIFLoadNext(gifB, *img, &*alpha);
            EXPECT_EQ(Snapshot(*img, &*alpha), b[i]) << i;
        }
    }
    GIFLoadNext(quick, *img, &*alpha);
    EXPECT_EQ(Snapshot(*img, &*alpha), a[0]);
    GIFClose(gifA);
    GIFClose(gifB);
    GIFClose(quick);

    // The last full scan is kept: with its size and age unchanged, a file is not scanned again.
    FFInfoRec info;
    GIFInfo(second, info, true);
    struct stat before {};
    ASSERT_EQ(::stat(second.c_str(), &before), 0);
    Bytes bytes = kiv_test::ReadBytes(second);
    std::fill(bytes.begin() + 13 + 6, bytes.end(), uint8_t{0});
    kiv_test::WriteBytes(second, bytes);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, second.c_str(), times, 0), 0);
    FFInfoRec cached;
    GIFInfo(second, cached, true);
    EXPECT_EQ(cached.frames, 4);
    GIFInfo(second, cached, false);
    EXPECT_EQ(cached.frames, 0);
}

TEST_F(Gif, BadHeadersAndFilesWithoutImages) {
    const Bytes screenOnly = {'G', 'I', 'F', '8', '7', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B};
    Bytes wrongVersion = screenOnly;
    wrongVersion[4] = '8';
    const struct {
        Bytes bytes;
        std::pair<int32_t, int32_t> open;
    } cases[] = {
        {wrongVersion, {7, 2}},
        {Bytes{'G', 'I', 'F', '8', '9'}, {6, 3}},                                        // too short for its header
        {Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x87, 0, 0, 1, 2, 3}, {6, 3}},  // its table cut
        {screenOnly, {0, 0}},
    };
    for (const auto& c : cases) {
        const std::string path = Write("bad" + std::to_string(&c - cases) + ".gif", c.bytes);
        GIFFile gif;
        EXPECT_EQ(ErrorOf([&] { GIFOpen(gif, path, false); }), c.open);
        if (c.open.first == 0) {
            EXPECT_EQ(gif.frameCount, 0);
            Image img;
            EXPECT_EQ(ErrorOf([&] { GIFLoadFirst(path, *img, nullptr); }), std::pair(12, 7));
        }
        GIFClose(gif);
    }
    EXPECT_EQ(FileCount(), 0);
}

TEST_F(Gif, DamagedDataDecodesWhatItHoldsAndInvalidCodesFail) {
    TestImage image = Solid(0, 0, 16, 16, 0);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(1 + i % 3);
    const Bytes good = BuildGif(16, 16, kGrey4, 0, {image});
    const size_t data = good.size() - 1 - 1;  // before the zero length and the trailer
    Image img;

    // Cut in the data: the pixels that were reached, the rest 0.
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(data - 200));
    GIFLoadFirst(Write("cut.gif", cut), *img, nullptr);
    EXPECT_EQ(img->data[0], 1);
    EXPECT_EQ(img->data[255], 0);

    const size_t codeSize = 13 + 12 + 8 + 10;  // header, table, control extension, descriptor
    ASSERT_EQ(good[codeSize], 8);
    Bytes noData(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(codeSize));
    Bytes badCodeSize = good;
    badCodeSize[codeSize] = 12;
    Bytes badCode = good;
    badCode[codeSize + 3] = badCode[codeSize + 4] = 0xFF;  // the code after the clear becomes 511
    const struct {
        const char* name;
        const Bytes& bytes;
        std::pair<int32_t, int32_t> load;
    } cases[] = {
        {"nodata.gif", noData, {7, 9}},
        {"codesize.gif", badCodeSize, {7, 3}},
        {"code.gif", badCode, {7, 3}},
    };
    for (const auto& c : cases) {
        Image untouched;
        EXPECT_EQ(ErrorOf([&] { GIFLoadFirst(Write(c.name, c.bytes), *untouched, nullptr); }), c.load) << c.name;
        EXPECT_EQ(untouched->data, nullptr);  // the caller's image is left alone
    }

    // An image far larger than its screen is decoded only as far as the screen shows it.
    const Bytes huge = BuildGif(2, 2, kGrey4, 0, {Solid(0, 0, 65535, 3, 2)});
    GIFLoadFirst(Write("huge.gif", huge), *img, nullptr);
    EXPECT_EQ(Bytes(img->data, img->data + 4), Bytes(4, 2));
}

// Every cut and many damaged bytes of an animation: never a crash, a leak or an open file, only the
// reader's own error pairs.
TEST_F(Gif, TruncatedAndDamagedFilesFailCleanly) {
    const std::string goodPath = MakeAnimation(dir, "good.gif");
    const Bytes good = kiv_test::ReadBytes(goodPath);
    const std::vector<std::pair<int32_t, int32_t>> allowed = {{0, 0}, {6, 3}, {7, 2}, {7, 3}, {7, 4}, {7, 9}, {12, 7}};
    FFInfoRec info;
    GIFInfo(goodPath, info, true);  // the cache of the last scan holds a block from now on
    const int32_t blocks = MemCount();
    uint32_t seed = 12345;
    const auto random = [&] { return seed = seed * 1103515245U + 12345U, seed >> 8; };
    for (size_t n = 0; n < 2 * good.size(); ++n) {
        Bytes bytes = good;
        if (n < good.size()) {
            bytes.resize(n);
        } else {
            for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        }
        const std::string path = Write("damaged" + std::to_string(n) + ".gif", bytes);
        GIFFile gif;
        Image img, alpha;
        const auto result = ErrorOf([&] {
            GIFOpen(gif, path, false);
            for (int32_t f = 1; f <= gif.frameCount; ++f) GIFLoad(gif, *img, f, 0, &*alpha);
            if (gif.frameCount > 1) GIFLoad(gif, *img, 1, 0, &*alpha);
        });
        EXPECT_NE(std::ranges::find(allowed, result), allowed.end())
            << n << ": " << result.first << ", " << result.second;
        GIFClose(gif);
        std::filesystem::remove(path);
    }
    EXPECT_EQ(MemCount(), blocks);
    EXPECT_EQ(FileCount(), 0);
}

}  // namespace
