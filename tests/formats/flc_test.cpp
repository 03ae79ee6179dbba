// FLIC animations: ffmpeg reads our files to our frames, the header and chunks are the described
// bytes, hand-made FLI and FLC chunks read back, and the limits and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/movie/ff_flc.h"
#include "formats/mvi_dispatch.h"
#include "foundation/files.h"
#include "foundation/memory.h"
#include "image_check.h"
#include "read_order.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;
using Bytes = std::vector<uint8_t>;

uint32_t U16At(const Bytes& b, size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); }
uint32_t U32At(const Bytes& b, size_t at) { return U16At(b, at) | U16At(b, at + 2) << 16; }

// Frame k: a picture whose middle rows shift with k; from frame 4 on a different palette.
void AnimFrame(Image& img, int32_t w, int32_t h, int32_t k) {
    _imgalloc_(*img, w, h, 8, 1, "Test.img");
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const bool moving = y > h / 3 && y < 2 * h / 3;
            img->data[y * w + x] = static_cast<uint8_t>(moving ? (x + 3 * k) / 8 : (x / 16 + y / 16) * 7);
        }
    for (int i = 0; i < 768; ++i) img->pal[i] = static_cast<uint8_t>(k >= 4 ? 255 - i : i);
}

class Flc : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(MemCount(), 0);
        EXPECT_EQ(FileCount(), 0);
    }
    TempDir dir;
};

// The frames as blue, green, red through their palettes, as ffmpeg's raw output gives them.
Bytes Bgr(const std::vector<FrameCopy>& frames) {
    Bytes out;
    for (const FrameCopy& f : frames)
        for (const uint8_t p : f.pixels)
            for (int c = 0; c < 3; ++c) out.push_back(f.palette[3 * p + c]);
    return out;
}

TEST_F(Flc, FfmpegReadsOurFramesAndPalettes) {
    const std::string name = dir / "anim.flc";
    std::vector<FrameCopy> written;
    MviRec rec;
    MviCreate(rec, name, 25.0, 10);
    for (int32_t k = 1; k <= 10; ++k) {
        Image img;
        AnimFrame(img, 320, 200, k);
        MviImgSave(rec, *img);
        written.push_back(CopyOf(*img));
    }
    // A true-colour frame gets a palette of its own.
    Image colour;
    MakeTestImage(colour, 320, 200, 24, 5);
    MviImgSave(rec, *colour);
    MviClose(rec);
    ASSERT_TRUE(NoError());
    const std::vector<FrameCopy> ours = MovieFrames(name);
    ASSERT_EQ(ours.size(), 11U);
    for (size_t k = 0; k < 10; ++k) EXPECT_EQ(ours[k], written[k]) << k;
    const std::string raw = dir / "anim.bgr";
    ASSERT_EQ(Shell("ffmpeg -v error -y -i '" + name + "' -frames:v 11 -f rawvideo -pix_fmt bgr24 '" + raw + "'"), 0);
    const Bytes theirs = ReadBytes(raw);
    const Bytes expected = Bgr(ours);
    ASSERT_EQ(theirs.size(), expected.size());
    EXPECT_TRUE(theirs == expected);
}

// Chunks beside the frames, such as a prefix chunk, are passed over by their size, also when
// they are shorter than a frame header; ffmpeg reads the same frames.
TEST_F(Flc, ShortChunksBetweenFramesArePassedOver) {
    const std::string plain = dir / "plain.flc", prefixed = dir / "prefixed.flc";
    MviRec rec;
    MviCreate(rec, plain, 25.0, 3);
    for (int32_t k = 1; k <= 3; ++k) {
        Image img;
        AnimFrame(img, 64, 40, k * 2);
        MviImgSave(rec, *img);
    }
    MviClose(rec);
    Bytes b = ReadBytes(plain);
    const size_t second = 128 + U32At(b, 128);
    // A prefix chunk of 6 bytes before frame 1, one of 12 before frame 2.
    b.insert(b.begin() + static_cast<ptrdiff_t>(second), {12, 0, 0, 0, 0x00, 0xF1, 1, 2, 3, 4, 5, 6});
    b.insert(b.begin() + 128, {6, 0, 0, 0, 0x00, 0xF1});
    const uint32_t size = static_cast<uint32_t>(b.size());
    for (size_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(size >> (8 * i));
    WriteBytes(prefixed, b);
    const std::vector<FrameCopy> ours = MovieFrames(prefixed);
    EXPECT_EQ(ours, MovieFrames(plain));
    ASSERT_EQ(ours.size(), 3U);
    ExpectReadOrdersAgree(prefixed);
    const std::string raw = dir / "prefixed.bgr";
    // ffmpeg goes on to the ring frame, which the header does not count.
    ASSERT_EQ(Shell("ffmpeg -v error -y -i '" + prefixed + "' -frames:v 3 -f rawvideo -pix_fmt bgr24 '" + raw + "'"),
              0);
    EXPECT_TRUE(ReadBytes(raw) == Bgr(ours));
}

TEST_F(Flc, HeaderAndChunksAreTheDescribedBytes) {
    const std::string name = dir / "bytes.flc";
    MviRec rec;
    MviCreate(rec, name, 25.0, 3);
    for (int32_t k : {1, 1, 4}) {
        Image img;
        AnimFrame(img, 320, 200, k);
        MviImgSave(rec, *img);
    }
    MviClose(rec);
    const Bytes b = ReadBytes(name);
    EXPECT_EQ(U32At(b, 0), b.size());
    EXPECT_EQ(U16At(b, 4), 0xAF12U);
    EXPECT_EQ(U16At(b, 6), 3U);
    EXPECT_EQ(U16At(b, 8), 320U);
    EXPECT_EQ(U16At(b, 10), 200U);
    EXPECT_EQ(U16At(b, 12), 8U);
    EXPECT_EQ(U16At(b, 14), 3U);
    EXPECT_EQ(U32At(b, 16), 40U);
    EXPECT_EQ(U16At(b, 38), 1U);
    EXPECT_EQ(U16At(b, 40), 1U);
    EXPECT_EQ(U32At(b, 80), 128U);
    EXPECT_EQ(U32At(b, 84), 128 + U32At(b, 128));
    // Frames: sub-chunk types in order, the ring frame last.
    const std::vector<std::vector<uint32_t>> expected = {{4, 15}, {}, {4, 12}, {4, 12}};
    size_t at = 128;
    for (const auto& types : expected) {
        ASSERT_LT(at + 16, b.size());
        EXPECT_EQ(U16At(b, at + 4), 0xF1FAU);
        ASSERT_EQ(U16At(b, at + 6), types.size());
        size_t sub = at + 16;
        for (const uint32_t type : types) {
            EXPECT_EQ(U16At(b, sub + 4), type) << at;
            if (type == 4) {
                EXPECT_EQ(U32At(b, sub), 778U);
            }
            sub += U32At(b, sub);
        }
        EXPECT_EQ(sub, at + U32At(b, at));
        at += U32At(b, at);
    }
    EXPECT_EQ(at, b.size());
    // Frame 2 repeats frame 1: a frame of no chunks, which ffmpeg reads too.
    const size_t second = 128 + U32At(b, 128);
    EXPECT_EQ(U32At(b, second), 16U);
    ASSERT_EQ(std::system(("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + name +
                           " > " + name + ".count")
                              .c_str()),
              0);
    EXPECT_EQ(ReadLines(name + ".count").at(0), "4");
}

TEST_F(Flc, AnyReadOrderGivesTheFramesOfReadingFromTheStart) {
    const std::string name = dir / "order.flc";
    MviRec rec;
    MviCreate(rec, name, 10.0, 8);
    for (int32_t k = 1; k <= 8; ++k) {
        Image img;
        AnimFrame(img, 40, 30, k);
        MviImgSave(rec, *img);
    }
    MviClose(rec);
    ExpectReadOrdersAgree(name);
}

// A FLIC file of the test's own: the header and frames of raw sub-chunks.
struct Chunk {
    uint16_t type;
    Bytes data;
};
Bytes MakeFlic(uint16_t magic, uint16_t w, uint16_t h, uint32_t speed, const std::vector<std::vector<Chunk>>& frames,
               bool prefix = false) {
    Bytes b(128, 0);
    auto put16 = [](Bytes& out, size_t at, uint32_t v) {
        out[at] = static_cast<uint8_t>(v);
        out[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto append32 = [](Bytes& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put16(b, 4, magic);
    put16(b, 6, static_cast<uint32_t>(frames.size()));
    put16(b, 8, w);
    put16(b, 10, h);
    put16(b, 16, speed & 0xFFFF);
    if (prefix) {
        append32(b, 16);
        b.insert(b.end(), {0x00, 0xF1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    for (const auto& frame : frames) {
        Bytes f;
        for (const Chunk& c : frame) {
            append32(f, static_cast<uint32_t>(6 + c.data.size()));
            f.push_back(static_cast<uint8_t>(c.type));
            f.push_back(static_cast<uint8_t>(c.type >> 8));
            f.insert(f.end(), c.data.begin(), c.data.end());
        }
        append32(b, static_cast<uint32_t>(16 + f.size()));
        b.insert(b.end(), {0xFA, 0xF1, static_cast<uint8_t>(frame.size()), 0, 0, 0, 0, 0, 0, 0, 0, 0});
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

TEST_F(Flc, HandMadeChunksOfFliAndFlcFilesDecode) {
    // 4 x 3 pixels. Frame 1: COLOR_64 of two packets and BYTE_RUN; frame 2: DELTA_FLC with a
    // skipped line and a last-pixel word; frame 3: DELTA_FLI and a chunk of a kind that is passed
    // over; frame 4: BLACK; frame 5: COPY.
    const Chunk palette{11, {2, 0, 0, 2, 1, 2, 3, 4, 5, 6, 1, 1, 10, 20, 30}};
    const Chunk byteRun{15, {1, 4, 7, 2, 1, 5, 3, 6, 2, 3, 9, 0xFF, 8}};
    const Chunk deltaFlc{7, {2, 0, 0xFF, 0xFF, 0x33, 0x80, 1, 0, 1, 0xFF, 0xAA, 0xBB, 1, 0, 1, 1, 0x11, 0x22}};
    const Chunk deltaFli{12, {1, 0, 1, 0, 1, 2, 0xFE, 0x44}};
    const Chunk copy{16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    const std::vector<std::vector<Chunk>> frames = {
        {palette, byteRun}, {deltaFlc}, {deltaFli, {18, {0, 1, 2, 3}}}, {{13, {}}}, {copy}};
    const std::vector<Bytes> pixels = {
        {7, 7, 7, 7, 5, 6, 6, 6, 9, 9, 9, 8},
        {7, 7, 7, 7, 5, 0xAA, 0xBB, 0x33, 9, 0x11, 0x22, 8},
        {7, 7, 7, 7, 5, 0xAA, 0x44, 0x44, 9, 0x11, 0x22, 8},
        Bytes(12, 0),
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    };
    const std::string name = dir / "hand.FLI";
    WriteBytes(name, MakeFlic(0xAF11, 4, 3, 5, frames, true));
    const std::vector<FrameCopy> read = MovieFrames(name);
    ASSERT_EQ(read.size(), pixels.size());
    for (size_t k = 0; k < pixels.size(); ++k) EXPECT_EQ(read[k].pixels, pixels[k]) << k;
    EXPECT_EQ(read[0].palette[0], 12);  // entry 0: red 1, green 2, blue 3, times 4, stored B, G, R
    EXPECT_EQ(read[0].palette[2], 4);
    EXPECT_EQ(read[0].palette[9], 120);  // entry 3: one skipped after entries 0 and 1
    EXPECT_EQ(read[4].palette, read[0].palette);
    FFInfoRec info;
    FLCInfo(name, info);
    EXPECT_EQ(info.fps, 14.0);
    EXPECT_EQ(info.frames, 5);
    WriteBytes(dir / "hand.flc", MakeFlic(0xAF12, 4, 3, 40, frames));
    FLCInfo(dir / "hand.flc", info);
    EXPECT_EQ(info.fps, 25.0);
    EXPECT_EQ(info.videoCompression, "RLE + pixel difference from previous frame");
}

TEST_F(Flc, LimitsAndDamagedFilesGetTheirErrorPairs) {
    const std::string name = dir / "limits.flc";
    MviRec rec;
    MviCreate(rec, name, 25.0, 0);
    MviClose(rec);
    EXPECT_TRUE(NoError());
    EXPECT_FALSE(std::filesystem::exists(name)) << "a writer without frames leaves no file";
    for (const auto& [fps, speed] : {std::pair{0.5, 2000U}, {1e-9, 0xFFFFFFFFU}}) {
        Image frame;
        AnimFrame(frame, 2, 1, 1);
        MviCreate(rec, name, fps, 1);
        MviImgSave(rec, *frame);
        MviClose(rec);
        EXPECT_EQ(U32At(ReadBytes(name), 16), speed) << fps;
    }

    MviCreate(rec, name, 25.0, 70000);
    Image img, other;
    _imgalloc_(*img, 1, 1, 8, 1, "Test.img");
    img->data[0] = 0;
    for (int32_t k = 0; k < 65535; ++k) MviImgSave(rec, *img);
    EXPECT_EQ(ErrorOf([&] { MviImgSave(rec, *img); }), std::make_pair(12, 2));
    AnimFrame(other, 2, 1, 1);
    EXPECT_EQ(ErrorOf([&] { MviImgSave(rec, *other); }), std::make_pair(7, 2));
    MviClose(rec);
    MviOpen(rec, name, K_AUTO, {});
    EXPECT_EQ(MviGetState(rec).frameCount, 65535);
    MviImgLoad(rec, *img, 65535, 0, nullptr);
    EXPECT_TRUE(NoError());
    EXPECT_EQ(ErrorOf([&] { MviImgLoad(rec, *img, 0, 0, nullptr); }), std::make_pair(17, 1));
    MviClose(rec);

    const Chunk black{13, {}};
    const Bytes frameOne = MakeFlic(0xAF12, 4, 3, 40, {{black}});
    Bytes badSize = MakeFlic(0xAF12, 4, 3, 40, {{black}, {black}});
    badSize[frameOne.size()] = 0;  // the second frame claims a size of 0
    Bytes past = MakeFlic(0xAF12, 4, 3, 40, {{black}, {black}});
    past[frameOne.size() + 2] = 1;  // and here one past the end of the file
    Bytes magic = frameOne;
    magic[4] = 0x13;
    const struct {
        const char* what;
        Bytes file;
        std::pair<int32_t, int32_t> open, load;
    } cases[] = {
        {"magic", magic, {7, 2}, {0, 0}},
        {"frame size 0", badSize, {0, 0}, {7, 2}},
        {"frame past the end", past, {0, 0}, {7, 2}},
        {"short header", Bytes(100, 0), {7, 2}, {0, 0}},
    };
    for (const auto& c : cases) {
        const std::string damaged = dir / "bad.flc";
        WriteBytes(damaged, c.file);
        EXPECT_EQ(ErrorOf([&] { MviOpen(rec, damaged, K_AUTO, {}); }), c.open) << c.what;
        if (c.open.first == 0) {
            EXPECT_EQ(ErrorOf([&] { MviImgLoad(rec, *img, 2, 0, nullptr); }), c.load) << c.what;
        }
        MviClose(rec);
    }
}

}  // namespace
