/*
 * Checks the Sun raster reader, writer and info function against ImageMagick, ffmpeg and netpbm,
 * and against files assembled byte by byte. Rows padded to an even length, the byte order of
 * pixels and the run encoding are where the tools can differ, so the shapes and fill values aim at
 * those. Encode and RasFile work in memory for the exact layout tests; the others go through files
 * in a temporary directory. Run encoding is a setting that outlives the call, so tests that save
 * directly set it first.
 */
#include "formats/still/ff_ras.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/memory.h"
#include "image_tools.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;

// Encodes in memory with the run encoding passed in, so it does not depend on the setting that
// RASSave uses.
std::vector<uint8_t> Encode(const Qimg& img, bool rle) {
    ByteWriter out(1, "Test.out");
    RASEncode(img, rle, out);
    // Copied out because the writer, and the data it holds, ends with this function.
    return {out.Data().begin(), out.Data().end()};
}

// A header and what follows it.
std::vector<uint8_t> RasFile(uint32_t width, uint32_t height, uint32_t depth, uint32_t type, uint32_t mapType,
                             const std::vector<uint8_t>& rest, uint32_t mapLength = 0) {
    ByteWriter out(1, "Test.out");
    // Eight big-endian 32-bit words make the 32-byte header. The fifth, the data length, is left
    // at 0, so files built here also show that the decoder copes without it.
    for (uint32_t v : {ras::kMagic, width, height, depth, uint32_t{0}, type, mapType, mapLength}) out.U32BE(v);
    out.Bytes(rest);
    return {out.Data().begin(), out.Data().end()};
}

struct Shape {
    int32_t width, height, bpp;
};
// Odd row lengths need a padding byte: 5 pixels of 8 bits take 6 bytes, and 7 of 24 bits take 22
// instead of 21. Widths of 300 and 260 make rows longer than the 256 bytes one run can cover.
constexpr Shape kShapes[] = {{1, 1, 8},   {5, 3, 8},  {300, 2, 8}, {1, 1, 24},  {7, 5, 24},
                             {33, 4, 24}, {1, 1, 32}, {3, 9, 32},  {260, 3, 32}};

// Works on its own copy and sets each fourth byte to 255, to match RgbaOf with false, which leaves
// alpha out. Needed where another tool may report the unused byte of 32-bit pixels as alpha.
std::vector<uint8_t> Opaque(std::vector<uint8_t> rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return rgba;
}

// ImageMagick takes byte-encoded colour pixels for R, G, B, so only netpbm and ffmpeg check them.
TEST(Ras, WhatWeWriteOthersReadToTheSamePixels) {
    TempDir dir;
    for (const bool rle : {true, false}) {
        RASSetRLE(rle);
        for (const Shape& s : kShapes) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << "x" << s.bpp << " rle " << rle);
            const Image img = MakeImage(s.width, s.height, s.bpp);
            const std::string file = dir / "out.ras";
            RASSave(file, *img);
            const auto expected = RgbaOf(*img, false);
            EXPECT_EQ(NetpbmRgba("rasttopnm", file, dir / "n"), expected);
            EXPECT_EQ(Opaque(FfmpegRgba(file, dir / "f.raw")), expected);
            if (!rle) {
                EXPECT_EQ(Opaque(MagickRgba(file, dir / "m.raw")), expected);
            }
            Image back;
            RASLoad(file, *back);
            // Stops here on a wrong depth, before the pixels are compared.
            ASSERT_EQ(back->bpp, s.bpp);
            // Our own reader must also bring back the fourth byte of 32-bit pixels, so alpha takes
            // part in this comparison.
            EXPECT_EQ(RgbaOf(*back, true), RgbaOf(*img, true));
        }
    }
}

TEST(Ras, WhatOthersWriteWeRead) {
    TempDir dir;
    const char* options[] = {"-type TrueColor", "-type Palette", "-type Grayscale", "-type TrueColorAlpha"};
    for (const char* option : options) {
        for (const int32_t width : {1, 5, 8}) {
            SCOPED_TRACE(testing::Message() << option << " " << width);
            const Image img = MakeImage(width, 3, 32);
            auto rgba = RgbaOf(*img, true);
            for (auto& v : rgba) v &= 0xC0;  // few colours, so that a palette takes them
            const std::string file = dir / "in.ras";
            ASSERT_TRUE(MagickWrite(rgba, width, 3, dir / "in.raw", option, file));
            Image back;
            RASLoad(file, *back);
            // The types may change the pixels, to grey for example, so the reference is
            // ImageMagick's reading of the file and not the source.
            EXPECT_EQ(RgbaOf(*back, true), MagickRgba(file, dir / "m.raw"));
        }
    }
    // netpbm encodes the row padding with the rows, so a run may cover it.
    for (const char* mode : {"-rle", "-standard"})
        for (const bool grey : {true, false})
            for (const int32_t width : {1, 5, 6}) {
                SCOPED_TRACE(testing::Message() << mode << " grey " << grey << " " << width);
                Image img = MakeImage(width, 4, 24);
                // Half of the buffer gets one value, so runs go on across row ends. A colour row
                // of 5 pixels is 15 bytes and one of padding, and a run may include that byte,
                // which must not be taken for a pixel.
                std::fill_n(img->data, img->size / 2, uint8_t{9});  // runs that reach the padding
                auto rgba = RgbaOf(*img, false);
                // Copies red to green and blue, so that a file with one sample per pixel can give
                // back the same values.
                if (grey)
                    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i + 1] = rgba[i + 2] = rgba[i];
                WriteBytes(dir / "in.pnm", PnmBytes(rgba, width, 4, grey));
                const std::string file = dir / "in.ras";
                ASSERT_TRUE(RunTool(std::string("pnmtorast ") + mode + " '" + dir / "in.pnm" + "' > '" + file + "'"));
                Image back;
                RASLoad(file, *back);
                EXPECT_EQ(RgbaOf(*back, false), rgba);
            }
}

// A run is stored as 128, length - 1, value, with at most 256 bytes in one run. The 300 sevens
// become 128, 255, 7 for 256 of them and 128, 43, 7 for the other 44.
TEST(Ras, ByteEncoding) {
    Image img = MakeImage(300, 1, 8);
    std::fill_n(img->data, 300, uint8_t{7});
    auto bytes = Encode(*img, true);
    // The pixels start after the 32-byte header and the 768-byte colour map.
    const size_t data = 32 + 768;
    EXPECT_EQ(std::vector(bytes.begin() + data, bytes.end()), (std::vector<uint8_t>{128, 255, 7, 128, 43, 7}));
    Image lone = MakeImage(3, 1, 8);
    const uint8_t row[] = {128, 5, 128};
    std::copy(row, row + 3, lone->data);
    bytes = Encode(*lone, true);
    // 128 marks a run, so a single 128 in the data is written as 128, 0. The 5 stands for itself,
    // and the last 0 is the padding that brings the row of 3 to 4 bytes.
    EXPECT_EQ(std::vector(bytes.begin() + data, bytes.end()), (std::vector<uint8_t>{128, 0, 5, 128, 0, 0}));
}

TEST(Ras, HeaderAndRowPadding) {
    const Image img = MakeImage(5, 2, 8);
    for (const bool rle : {false, true}) {
        const auto bytes = Encode(*img, rle);
        ByteReader in(bytes, FileError::CannotRead);
        RASFile file;
        RASReadHeader_(bytes, file);
        EXPECT_EQ(file.type, rle ? 2U : 1U);
        EXPECT_EQ(file.mapType, 1U);
        EXPECT_EQ(file.mapLength, 768U);
        // The header's length counts the bytes after the map as stored, so for encoded data it is
        // the encoded size.
        EXPECT_EQ(file.length, bytes.size() - 32 - 768);
        if (!rle) {
            // Two rows of 5 pixels take 6 bytes each, and the padding at offsets 5 and 11 of the
            // data must be zero.
            EXPECT_EQ(bytes.size(), 32U + 768U + 2U * 6U);
            EXPECT_EQ(bytes[32 + 768 + 5], 0);
            EXPECT_EQ(bytes[32 + 768 + 11], 0);
        }
    }
    // The palette's red plane, then green, then blue.
    const auto bytes = Encode(*img, false);
    // Entry 1 starts at byte 3 of the image's palette, which is ordered B, G, R, so red is at 3 +
    // 2. In the file the same entry is spread over three planes, 256 bytes apart.
    EXPECT_EQ(bytes[32 + 1], img->pal[3 + 2]);
    EXPECT_EQ(bytes[32 + 256 + 1], img->pal[3 + 1]);
    EXPECT_EQ(bytes[32 + 512 + 1], img->pal[3]);
}

// One image is decoded into again and again, so each call must also replace what the previous one
// left.
TEST(Ras, StoredVariantsRead) {
    Image img;
    // A map of 16 entries: three planes of 16 bytes.
    std::vector<uint8_t> rest;
    for (int plane = 0; plane < 3; ++plane)
        for (int i = 0; i < 16; ++i) rest.push_back(static_cast<uint8_t>(plane * 16 + i));
    // One pixel with index 15, and the padding byte of its row.
    rest.insert(rest.end(), {15, 0});
    RASDecode(RasFile(1, 1, 8, 1, 1, rest, 48), *img);
    // The planes hold 0 to 15, 16 to 31 and 32 to 47, so entry 15 is red 15, green 31, blue 47.
    EXPECT_EQ(PixelOf(*img, 0, 0), (Rgba{15, 31, 47, 255}));
    // The first entry past the map of 16 has to be zero.
    EXPECT_EQ(PalBlue(*img, 16), 0);
    // Without a map an 8-bit file is grey.
    RASDecode(RasFile(2, 1, 8, 1, 0, {200, 3}), *img);
    EXPECT_EQ(PixelOf(*img, 0, 0), (Rgba{200, 200, 200, 255}));
    // Rows stored without their padding.
    RASDecode(RasFile(3, 2, 8, 1, 0, {1, 2, 3, 4, 5, 6}), *img);
    // Padded rows would take 2 * 4 = 8 bytes, but the file has 2 * 3 = 6. The 4 must therefore
    // start the second row and not be skipped as padding.
    EXPECT_EQ(std::vector(img->data, img->data + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // RGB order, and X, B, G, R pixels.
    RASDecode(RasFile(1, 1, 24, 3, 0, {10, 20, 30, 0}), *img);
    EXPECT_EQ(PixelOf(*img, 0, 0), (Rgba{10, 20, 30, 255}));
    RASDecode(RasFile(1, 1, 32, 1, 0, {99, 30, 20, 10}), *img);
    // In memory the order is B, G, R and then the extra byte, so the leading 99 moves to the end.
    EXPECT_EQ(std::vector(img->data, img->data + 4), (std::vector<uint8_t>{30, 20, 10, 99}));
    RASDecode(RasFile(1, 1, 32, 3, 0, {99, 10, 20, 30}), *img);
    // Type 3 stores X, R, G, B, so here the colours are reversed as well and the result is the
    // same.
    EXPECT_EQ(std::vector(img->data, img->data + 4), (std::vector<uint8_t>{30, 20, 10, 99}));
}

// Too little data is an error for plain rows but not for encoded ones, as the end of the test
// shows. A width of 0x80000000 is negative as a signed number and fails with the same pair as
// zero. 70000 * 70000 is 4.9 * 10^9, beyond 2147483647.
TEST(Ras, DamagedFilesFailWithTheirPairOrDecodeWhatTheyHold) {
    const int32_t blocks = MemCount();
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::pair<int32_t, int32_t> error;
    } cases[] = {
        {"bad magic",
         {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {7, 2}},
        {"short header", {0x59, 0xA6, 0x6A, 0x95, 0, 0}, {6, 3}},
        {"type 4", RasFile(1, 1, 8, 4, 0, {0, 0}), {7, 1}},
        {"depth 1", RasFile(8, 1, 1, 1, 0, {0, 0}), {7, 1}},
        {"zero width", RasFile(0, 1, 8, 1, 0, {0, 0}), {4, 1}},
        {"width beyond 31 bits", RasFile(0x80000000U, 1, 8, 1, 0, {0, 0}), {4, 1}},
        {"pixels beyond 31 bits", RasFile(70000, 70000, 32, 2, 0, {0, 0}), {5, 5}},
        {"short rows", RasFile(4, 4, 24, 1, 0, {1, 2, 3}), {6, 3}},
        {"map beyond the file", RasFile(1, 1, 8, 1, 1, {1, 2, 3}, 768), {6, 3}},
    };
    for (const auto& c : cases) {
        Image img;
        EXPECT_EQ(ErrorOf([&] { RASDecode(c.bytes, *img); }), c.error) << c.what;
        EXPECT_EQ(img->data, nullptr) << c.what;
    }
    EXPECT_EQ(MemCount(), blocks);
    // Encoded data that ends early decodes what it holds; the rest is zero.
    Image img;
    RASDecode(RasFile(4, 2, 8, 2, 0, {128, 2, 9, 128}), *img);
    // 128, 2, 9 gives three nines. The last 128 has no length after it and adds nothing, so five
    // of the eight bytes stay zero.
    EXPECT_EQ(std::vector(img->data, img->data + 8), (std::vector<uint8_t>{9, 9, 9, 0, 0, 0, 0, 0}));
}

TEST(Ras, Info) {
    TempDir dir;
    const std::string file = dir / "x.ras";
    RASSetRLE(true);
    RASSave(file, *MakeImage(6, 4, 24));
    FFInfoRec info;
    RASInfo(file, info);
    EXPECT_EQ(info.width, 6);
    EXPECT_EQ(info.height, 4);
    EXPECT_EQ(info.bypp, 3);
    EXPECT_EQ(info.bpp, 24);
    EXPECT_EQ(info.frames, 1);
    EXPECT_EQ(info.fileSize, static_cast<double>(ReadBytes(file).size()));
    EXPECT_EQ(info.videoCompression, "Run Length Encoding (RLE)");
    EXPECT_TRUE(info.hasVideo && info.videoReadable);
    // A depth of 1 is described but not readable: bytes per pixel round up to 1, and no
    // compression is named. Decoding such a file fails with 7, 1.
    WriteBytes(file, RasFile(8, 1, 1, 1, 0, {0, 0}));
    FFInfoRec mono;
    RASInfo(file, mono);
    EXPECT_EQ(mono.bpp, 1);
    EXPECT_EQ(mono.bypp, 1);
    EXPECT_FALSE(mono.videoReadable);
    EXPECT_TRUE(mono.videoCompression.empty());
}

TEST(Ras, OtherDepthsAreWrittenAsTrueColour) {
    TempDir dir;
    RASSetRLE(false);
    // Pairs of image depth and depth in the file: 15 and 16 bits are widened to 24, and the others
    // keep their own.
    for (const auto& [bpp, stored] : {std::pair{8, 8}, {15, 24}, {16, 24}, {24, 24}, {32, 32}}) {
        ExpectSavedUnchanged(bpp, false, dir, "d.ras", RASSave);
        FFInfoRec info;
        RASInfo(dir / "d.ras", info);
        EXPECT_EQ(info.bpp, stored);
    }
}

// Codec 1 must give run encoding and 0 plain rows, which shows that the setting passes through the
// dispatch. The im1 extension also has to lead to this format.
TEST(Ras, ReachedByExtensionWithTheCodecSetting) {
    TempDir dir;
    const Image img = MakeImage(5, 4, 24);
    for (const int32_t codec : {0, 1}) {
        const FFInfoRec info = ThroughDispatch(dir, "x.im1", format_id::kSun, codec, *img, false);
        EXPECT_EQ(info.displayName, "RAS, Sun Raster Image");
        EXPECT_EQ(info.videoCompression, codec != 0 ? "Run Length Encoding (RLE)" : "Uncompressed, full frames");
    }
}

}  // namespace
