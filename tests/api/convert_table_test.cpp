// Every readable format converted to every writable format that can hold its content; each result
// is read by ffmpeg, ImageMagick or netpbm where one of them reads the format.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api_util.h"
#include "convert_host.h"
#include "kiv.h"

namespace {

using kiv_test::Host;
using kiv_test::kH;
using kiv_test::kW;
using kiv_test::Run;
using kiv_test::TempDir;

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

constexpr int32_t kFrames = 3;
constexpr int32_t kRate = 22050;
constexpr int32_t kSamples = kRate / 2;
constexpr double kFps = 25.0;

// Frame n: 4 x 4 tiles of colours and a blue that tells the frame, so that a flip, a shift, a swap
// of channels or a wrong frame shows; 16 colours, which a palette holds exactly.
Picture Tiles(int32_t n) {
    Picture p{kW, kH, std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 3)};
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            uint8_t* px = &p.rgb[static_cast<size_t>(y * kW + x) * 3];
            px[0] = static_cast<uint8_t>(40 + 60 * (x / 8));
            px[1] = static_cast<uint8_t>(30 + 60 * (y / 6));
            px[2] = static_cast<uint8_t>(220 - 80 * n);
        }
    return p;
}

// The smallest Bayer file that is recognised: 512 x 144 cells of a monochrome sensor holding a grey
// slope, and the trailer that names the format.
constexpr int32_t kBayerW = 512;
constexpr int32_t kBayerH = 144;

uint8_t Slope(int32_t x, int32_t y) { return static_cast<uint8_t>(x / 4 + y / 2); }

Picture BayerSlope() {
    Picture p{kBayerW, kBayerH, {}};
    for (int32_t y = 0; y < kBayerH; ++y)
        for (int32_t x = 0; x < kBayerW; ++x) p.rgb.insert(p.rgb.end(), 3, Slope(x, y));
    return p;
}

// Each pair of rows is stored in groups of 4 bytes: two cells of the upper row, then the same two
// columns of the lower row.
void WriteBayer(const std::string& file) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < kBayerH; y += 2)
        for (int32_t x = 0; x < kBayerW; x += 2)
            bytes.insert(bytes.end(), {Slope(x, y), Slope(x + 1, y), Slope(x, y + 1), Slope(x + 1, y + 1)});
    const std::string trailer = "ML BAY 2\x02";
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    bytes.resize(static_cast<size_t>(kBayerW) * kBayerH + 1024);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Pictures (and sound) converted from memory into file, kFrames frames or one.
void WriteFromMemory(const std::string& file, int32_t frames, bool sound) {
    Host h;
    h.video = [frames](KivRec* m, int32_t block) {
        if (block >= frames) return;
        std::vector<uint8_t> bgr = Tiles(block).rgb;
        for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
        KivSrcSetPixels(m, bgr.data(), nullptr, kW, kH, 24);
    };
    if (sound) h.audio = kiv_test::RampBlocks(kRate, kSamples, 1);
    KivSetFrameRate(h.rec, kFps);
    KivSetOutputFile(h.rec, file.c_str(), sound ? file.c_str() : nullptr);
    ASSERT_EQ(h.Convert(), KIV_RESULT_OK) << file;
}

// The pictures of a stream of binary PNM images (P6, or P5 grey).
std::vector<Picture> ParsePnm(const std::string& bytes) {
    std::vector<Picture> pictures;
    size_t at = 0;
    const auto number = [&] {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        int32_t value = 0;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])))
            value = value * 10 + (bytes[at++] - '0');
        return value;
    };
    while (at + 2 < bytes.size() && bytes[at] == 'P' && (bytes[at + 1] == '6' || bytes[at + 1] == '5')) {
        const bool grey = bytes[at + 1] == '5';
        at += 2;
        Picture p;
        p.width = number();
        p.height = number();
        if (number() != 255) break;
        ++at;
        const size_t cells = static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
        const size_t size = cells * (grey ? 1 : 3);
        if (at + size > bytes.size()) break;
        for (size_t i = 0; i < cells; ++i)
            for (int c = 0; c < 3; ++c)
                p.rgb.push_back(static_cast<uint8_t>(bytes[at + (grey ? i : 3 * i + static_cast<size_t>(c))]));
        at += size;
        pictures.push_back(std::move(p));
    }
    return pictures;
}

// ImageMagick takes the byte-encoded colour pixels of Sun raster files for R, G, B, where netpbm
// reads them as B, G, R; and it ignores the row order of Targa files, which ffmpeg follows.
Picture ReadStill(const std::string& file) {
    const std::string command = file.ends_with(".ras")   ? "rasttopnm '" + file + "'"
                                : file.ends_with(".tga") ? "ffmpeg -v error -i '" + file + "' -f image2pipe -c:v ppm -"
                                                         : "convert '" + file + "' -depth 8 ppm:-";
    const std::vector<Picture> pictures = ParsePnm(Run(command));
    return pictures.empty() ? Picture{} : pictures.front();
}

std::string Numbered(const std::string& stem, int32_t n, const std::string& extension) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", n);
    return stem + digits + extension;
}

// The first picture and the count of a numbered sequence of still files.
std::vector<Picture> ReadSequence(const std::string& stem, const std::string& extension) {
    std::vector<Picture> pictures;
    for (int32_t n = 0; std::filesystem::exists(Numbered(stem, n, extension)); ++n)
        pictures.push_back(n == 0 ? ReadStill(Numbered(stem, n, extension)) : Picture{});
    return pictures;
}

// The frames of a movie that ffmpeg reads; of our own HAV, the frames that the library reads.
std::vector<Picture> ReadMovie(const std::string& file, const TempDir& dir) {
    if (!file.ends_with(".hav"))
        return ParsePnm(Run("ffmpeg -v error -i '" + file + "' -fps_mode passthrough -f image2pipe -c:v ppm -"));
    const std::string stem = dir / "hav";
    Host h;
    h.video = kiv_test::FileBlock(file);
    KivSetOutputFile(h.rec, Numbered(stem, 0, ".png").c_str(), nullptr);
    EXPECT_EQ(h.Convert(), KIV_RESULT_OK);
    return ReadSequence(stem, ".png");
}

// The largest difference between the source's picture and the top left corner of a result of at
// least its size.
int32_t Difference(const Picture& source, const Picture& result) {
    if (result.width < source.width || result.height < source.height) return 256;
    const auto row = static_cast<size_t>(source.width) * 3;
    const auto resultRow = static_cast<size_t>(result.width) * 3;
    int32_t worst = 0;
    for (size_t y = 0; y < static_cast<size_t>(source.height); ++y)
        for (size_t i = 0; i < row; ++i)
            worst = std::max(worst, std::abs(source.rgb[y * row + i] - result.rgb[y * resultRow + i]));
    return worst;
}

// The sound of a file as 16-bit mono at kRate: by ffmpeg for MPEG audio, which sox does not read,
// else by sox, which ends a Vorbis stream where its last page says.
std::vector<int16_t> ReadSound(const std::string& file) {
    const std::string rate = std::to_string(kRate);
    const std::string pcm = file.ends_with(".mp2")
                                ? Run("ffmpeg -v error -i '" + file + "' -f s16le -ac 1 -ar " + rate + " -")
                                : Run("sox '" + file + "' -t raw -e signed -b 16 -c 1 -r " + rate + " -");
    std::vector<int16_t> s(pcm.size() / 2);
    std::memcpy(s.data(), pcm.data(), s.size() * 2);
    return s;
}

// MPEG pictures are made of whole macroblocks.
int32_t SizeThrough(const std::string& file, int32_t size) {
    return file.ends_with(".mpg") ? (size + 15) / 16 * 16 : size;
}

struct Source {
    const char* file;
    bool pictures;
    bool sound;
    int32_t frames;
    int32_t tolerance;  // of its pictures against what was put in
    int32_t slack;      // in sample frames, beyond the sound that was put in
};

struct Target {
    const char* extension;
    bool movie;           // else a still image, written as a numbered sequence
    bool sound;           // a sound writer, else a picture writer
    int32_t tolerance;    // lossless 0; Cinepak (AVI), an 8-bit palette (FLIC), JPEG and MPEG more
    int32_t extraFrames;  // that other readers see beyond the frames written: FLIC's ring frame
};

// Each readable format, made by another program where one writes it.
std::vector<Source> MakeSources(const TempDir& dir) {
    std::vector<Source> sources = {
        {"s.tga", true, false, 1, 0, 0},
        {"s.pcx", true, false, 1, 0, 0},
        {"s.bmp", true, false, 1, 0, 0},
        {"s.gif", true, false, 1, 0, 0},
        {"s.ras", true, false, 1, 0, 0},
        {"s.ppm", true, false, 1, 0, 0},
        {"s.sgi", true, false, 1, 0, 0},
        {"s.bay", true, false, 1, 0, 0},
        {"s.tif", true, false, 1, 0, 0},
        {"s.jpg", true, false, 1, 30, 0},
        {"s.png", true, false, 1, 0, 0},
        {"s.xpm", true, false, 1, 0, 0},
        {"s.hav", true, true, kFrames, 0, 0},
        {"s.flc", true, false, kFrames, 2, 0},
        {"s.avi", true, true, kFrames, 1, 0},
        {"s.mpg", true, false, kFrames, 30, 0},
        // MP3 starts with the encoder's delay and fills its last frame; the library keeps both
        {"s.mp3", false, true, 0, 0, 2000},
        {"s.wav", false, true, 0, 0, 0},
        {"s.ogg", false, true, 0, 0, 0},
    };
    for (const Source& s : sources) {
        const std::string file = dir / s.file;
        const std::string name = s.file;
        if (name == "s.gif") {
            const Picture p = Tiles(0);
            std::ofstream(dir / "gif.ppm", std::ios::binary) << "P6 " << p.width << ' ' << p.height << " 255\n"
                                                             << std::string(p.rgb.begin(), p.rgb.end());
            EXPECT_TRUE(kiv_test::Shell("convert '" + (dir / "gif.ppm") + "' '" + file + "'"));
        } else if (name == "s.bay") {
            WriteBayer(file);
        } else if (name == "s.mp3") {
            EXPECT_TRUE(kiv_test::Shell("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=" +
                                        std::to_string(kRate) + " -c:a libmp3lame '" + file + "'"));
        } else if (name == "s.wav" || name == "s.ogg") {
            EXPECT_TRUE(
                kiv_test::Shell("sox -n -r " + std::to_string(kRate) + " -c 1 '" + file + "' synth 0.5 sine 440"));
        } else {
            WriteFromMemory(file, s.frames, s.sound);
        }
    }
    return sources;
}

// Converts source (in dir) to target and checks the result.
void CheckPair(const TempDir& dir, const Source& s, const Target& t) {
    TempDir out;
    const std::string stem = out / "o";
    const std::string file = t.movie || t.sound ? stem + t.extension : Numbered(stem, 0, t.extension);
    const std::string source = dir / s.file;
    Host h;
    if (t.sound)
        h.audio = kiv_test::FileBlock(source);
    else
        h.video = kiv_test::FileBlock(source);
    KivSetFrameRate(h.rec, kFps);
    KivSetOutputFile(h.rec, t.sound ? nullptr : file.c_str(), t.sound ? file.c_str() : nullptr);
    ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    if (t.sound) {
        const std::vector<int16_t> sound = ReadSound(file);
        EXPECT_NEAR(static_cast<double>(sound.size()), kSamples + s.slack / 2.0, kSamples / 50.0 + s.slack / 2.0);
        int32_t peak = 0;
        for (const int16_t v : sound) peak = std::max(peak, std::abs(int32_t{v}));
        EXPECT_GT(peak, 2000) << "the sound is there";
        return;
    }
    const std::vector<Picture> frames = t.movie ? ReadMovie(file, out) : ReadSequence(stem, t.extension);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(static_cast<int32_t>(frames.size()), s.frames + (t.movie ? t.extraFrames : 0));
    const Picture expected = std::string(s.file) == "s.bay" ? BayerSlope() : Tiles(0);
    const Picture& first = frames.front();
    EXPECT_EQ(first.width, SizeThrough(file, SizeThrough(source, expected.width)));
    EXPECT_EQ(first.height, SizeThrough(file, SizeThrough(source, expected.height)));
    EXPECT_LE(Difference(expected, first), s.tolerance + t.tolerance);
}

TEST(ConvertTable, EveryReadableFormatToEveryWritableOne) {
    const Target targets[] = {
        {".tga", false, false, 0, 0}, {".pcx", false, false, 0, 0},  {".bmp", false, false, 0, 0},
        {".ras", false, false, 0, 0}, {".ppm", false, false, 0, 0},  {".sgi", false, false, 0, 0},
        {".tif", false, false, 0, 0}, {".jpg", false, false, 30, 0}, {".png", false, false, 0, 0},
        {".xpm", false, false, 0, 0}, {".hav", true, false, 0, 0},   {".flc", true, false, 12, 1},
        {".avi", true, false, 8, 0},  {".mpg", true, false, 30, 0},  {".wav", false, true, 0, 0},
        {".mp2", false, true, 0, 0},  {".ogg", false, true, 0, 0},
    };
    kiv_test::ExpectNoLeak([&] {
        TempDir dir;
        const std::vector<Source> sources = MakeSources(dir);
        ASSERT_FALSE(::testing::Test::HasFailure()) << "the sources could not be made";
        for (const Source& s : sources)
            for (const Target& t : targets)
                if (t.sound ? s.sound : s.pictures) {
                    SCOPED_TRACE(std::string(s.file) + " to " + t.extension);
                    CheckPair(dir, s, t);
                }
    });
}

}  // namespace
