/*
 * Checks the SGI image codec in both directions and at its limits. Files that it saves go to
 * ImageMagick, ffmpeg and sgitopnm, and files that such tools write come back through SGILoad,
 * with pixels compared as RGBA. Other tests work in memory: they run single rows through the
 * run-length coder, or build a header field by field and decode it, so that sizes, byte positions
 * and error pairs can be stated exactly. SGISave takes its compression from the setting made by
 * SGISetRLE, which outlives a test, so a test that depends on it sets it first.
 */
#include "formats/still/ff_sgi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory.h"
#include "image_tools.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;

// Codes one row by itself, without header or tables. The bytes are copied out because the writer
// ends with the function.
std::vector<uint8_t> Coded(const std::vector<uint8_t>& row) {
    ByteWriter out(1, "Test.out");
    SGIRLE_(row, out);
    return {out.Data().begin(), out.Data().end()};
}

// The defaults describe a valid uncompressed file of one grey pixel, so a test names just the
// fields it changes. Designated initialisers must keep the order of declaration.
struct Header {
    uint8_t storage = 0, bpc = 1;
    uint16_t dimension = 3, x = 1, y = 1, z = 1;
    uint32_t colourMap = 0;
};

// The fields and filler add up to 512 bytes: 20 up to the first filler, 84, 4 for the colour map,
// then 404. The data therefore starts at offset 512, and offsets inside it, as in a row table,
// count from the start of the file.
std::vector<uint8_t> SgiFile(const Header& h, const std::vector<uint8_t>& data) {
    ByteWriter out(1, "Test.out");
    out.U16BE(sgi::kMagic);
    out.U8(h.storage);
    out.U8(h.bpc);
    for (uint16_t v : {h.dimension, h.x, h.y, h.z}) out.U16BE(v);
    out.U32BE(0);
    out.U32BE(255);
    out.Fill(84, 0);
    out.U32BE(h.colourMap);
    out.Fill(404, 0);
    out.Bytes(data);
    return {out.Data().begin(), out.Data().end()};
}

// Gives rows of equal pixels too, so that runs of every length occur.
Image SgiImage(int32_t width, int32_t height, int32_t bpp) {
    Image img = MakeImage(width, height, bpp);
    // 140 equal pixels are more than one run packet holds (the coder stops at 126), so the top row
    // of a wide image needs a split run in each channel.
    if (width > 140) std::fill_n(img->data, 140 * img->bypp, uint8_t{77});
    return img;
}

TEST(Sgi, WhatWeWriteOthersReadToTheSamePixels) {
    TempDir dir;
    const struct {
        int32_t width, height, bpp;
    } shapes[] = {{1, 1, 24}, {5, 3, 24}, {300, 4, 24}, {1, 1, 32}, {7, 9, 32}, {260, 2, 32}};
    // The last turn leaves compression switched off.
    for (const int32_t rle : {-1, 0}) {
        SGISetRLE(rle);
        for (const auto& s : shapes) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << "x" << s.bpp << " rle " << rle);
            const Image img = SgiImage(s.width, s.height, s.bpp);
            const std::string file = dir / "out.sgi";
            SGISave(file, *img);
            const bool alpha = s.bpp == 32;
            EXPECT_EQ(MagickRgba(file, dir / "m.raw"), RgbaOf(*img, alpha));
            EXPECT_EQ(FfmpegRgba(file, dir / "f.raw"), RgbaOf(*img, alpha));
            // PNM output carries no alpha, so this third reader is used for the 24-bit shapes
            // alone.
            if (!alpha) {
                ASSERT_TRUE(RunTool("sgitopnm '" + file + "' > '" + dir / "n.ppm" + "'"));
                EXPECT_EQ(MagickRgba(dir / "n.ppm", dir / "n.raw"), RgbaOf(*img, false));
            }
            Image back;
            SGILoad(file, *back);
            ASSERT_EQ(back->bpp, s.bpp);
            EXPECT_EQ(RgbaOf(*back, true), RgbaOf(*img, true));
        }
    }
}

TEST(Sgi, WhatOthersWriteWeRead) {
    TempDir dir;
    const struct {
        const char* command;  // writes out.sgi from in.png
        int32_t bpp;
    } cases[] = {
        {"convert in.png -type TrueColor out.sgi", 24},
        {"convert in.png -type TrueColor -compress None out.sgi", 24},
        {"convert in.png -type TrueColorAlpha out.sgi", 32},
        {"convert in.png -type Grayscale out.sgi", 8},
        {"convert in.png -type GrayscaleAlpha out.sgi", 32},
        {"ffmpeg -loglevel error -i in.png -pix_fmt rgb24 -rle 0 out.sgi", 24},
        {"ffmpeg -loglevel error -i in.png -pix_fmt rgba out.sgi", 32},
        {"ffmpeg -loglevel error -i in.png -pix_fmt gray out.sgi", 8},
        {"pngtopnm in.png | pnmtosgi -rle > out.sgi", 24},
        {"pngtopnm in.png | pnmtosgi -verbatim > out.sgi", 24},
    };
    // 131 is more than the 127 that the 7-bit count of a packet can hold, so a compressed row of
    // that width takes several packets.
    for (const int32_t width : {1, 10, 131}) {
        const Image img = SgiImage(width, 5, 32);
        ASSERT_TRUE(MagickWrite(RgbaOf(*img, true), width, 5, dir / "in.raw", "", dir / "in.png"));
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.command << " " << width);
            // Without this, a command that wrote nothing could pass on the file of the case before
            // it.
            std::filesystem::remove(dir / "out.sgi");
            ASSERT_TRUE(RunTool("cd '" + dir.path() + "' && " + c.command));
            Image back;
            SGILoad(dir / "out.sgi", *back);
            EXPECT_EQ(back->bpp, c.bpp);
            // The reference is ImageMagick's reading of the same file, not the source image, since
            // some commands drop alpha or turn the colours to grey.
            EXPECT_EQ(RgbaOf(*back, true), MagickRgba(dir / "out.sgi", dir / "m.raw"));
        }
    }
}

TEST(Sgi, RowCoding) {
    // A run is a count and a value, at most 126 long: 200 = 126 + 74. The zero ends the row.
    EXPECT_EQ(Coded(std::vector<uint8_t>(200, 9)), (std::vector<uint8_t>{126, 9, 74, 9, 0}));
    // The high bit marks literal bytes: 0x82 is followed by the two values 1 and 2, then comes a
    // run of three 3s.
    EXPECT_EQ(Coded({1, 2, 3, 3, 3}), (std::vector<uint8_t>{0x82, 1, 2, 3, 3, 0}));
    std::vector<uint8_t> noise(130);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i);
    const auto coded = Coded(noise);
    // Without repeats the row splits into literals of 125 and 5 bytes, each behind its count byte,
    // and the end byte makes 133. The second count is thus at index 126.
    ASSERT_EQ(coded.size(), 1 + 125 + 1 + 5 + 1U);
    EXPECT_EQ(coded[0], 0x80 + 125);
    EXPECT_EQ(coded[126], 0x80 + 5);
    std::vector<uint8_t> back(130);
    // The result counts the bytes put into the row, 130, not the 133 coded bytes.
    EXPECT_EQ(SGIUnRLE_(back, coded), 130U);
    EXPECT_EQ(back, noise);
}

TEST(Sgi, FileLayout) {
    const Image img = SgiImage(4, 3, 24);
    for (const bool rle : {true, false}) {
        ByteWriter out(1, "Test.out");
        SGIEncode(*img, rle, out);
        const auto bytes = out.Data();
        ByteReader in(bytes, FileError::CannotRead);
        // The reads follow the header in order: magic, storage, bytes per channel, dimension,
        // width 4, height 3, 3 channels, then the values 0 and 255.
        EXPECT_EQ(in.U16BE(), 474);
        EXPECT_EQ(in.U8(), rle ? 1 : 0);
        EXPECT_EQ(in.U8(), 1);
        EXPECT_EQ(in.U16BE(), 3);
        EXPECT_EQ(in.U16BE(), 4);
        EXPECT_EQ(in.U16BE(), 3);
        EXPECT_EQ(in.U16BE(), 3);
        EXPECT_EQ(in.U32BE(), 0U);
        EXPECT_EQ(in.U32BE(), 255U);
        if (!rle) {
            ASSERT_EQ(bytes.size(), 512U + 36U);
            // Red plane first, bottom row first.
            EXPECT_EQ(bytes[512], ImgRow(*img, 2)[2]);
            // A plane is 4 x 3 = 12 bytes, so this is the second pixel of the green plane. In
            // memory pixels are B, G, R, which puts its green at 3 + 1.
            EXPECT_EQ(bytes[512 + 12 + 1], ImgRow(*img, 2)[3 + 1]);
            continue;
        }
        in.Seek(512);
        // Two tables of 4-byte entries, offsets and lengths, come before the rows. With 3 rows in
        // 3 channels each has 9 entries, so the first row starts at 512 + 72 = 584.
        EXPECT_EQ(in.U32BE(), 512U + 24U * 3U);
        // The length table follows the 9 offsets, at 548.
        in.Seek(512 + 4 * 3 * 3);
        const uint32_t length = in.U32BE();
        std::vector<uint8_t> row(4);
        SGIUnRLE_(row, bytes.subspan(512 + 72, length));
        EXPECT_EQ(row, (std::vector<uint8_t>{ImgRow(*img, 2)[2], ImgRow(*img, 2)[5], ImgRow(*img, 2)[8],
                                             ImgRow(*img, 2)[11]}));
    }
}

TEST(Sgi, ChannelCountsAndDimensions) {
    Image img;
    SGIDecode(SgiFile({.x = 2, .y = 2, .z = 1}, {1, 2, 3, 4}), *img);
    EXPECT_EQ(img->bpp, 8);
    // The file starts with the bottom row, memory with the top one, so 1 2 / 3 4 comes out as 3 4
    // / 1 2.
    EXPECT_EQ(std::vector(img->data, img->data + 4), (std::vector<uint8_t>{3, 4, 1, 2}));
    // Grey pixels index a palette in which entry n is the grey n.
    EXPECT_EQ(img->pal[3 * 77 + 1], 77);
    // Grey with alpha: B, G, R take the grey.
    SGIDecode(SgiFile({.x = 1, .y = 1, .z = 2}, {50, 60}), *img);
    EXPECT_EQ(img->bpp, 32);
    EXPECT_EQ(std::vector(img->data, img->data + 4), (std::vector<uint8_t>{50, 50, 50, 60}));
    // Dimension 1 is one row of one channel, whatever the other sizes say.
    SGIDecode(SgiFile({.dimension = 1, .x = 3, .y = 7, .z = 3}, {7, 8, 9}), *img);
    EXPECT_EQ(img->height, 1);
    EXPECT_EQ(img->bpp, 8);
    // Dimension 2 is a single channel with a height: z = 3 is ignored, and two bytes are enough.
    SGIDecode(SgiFile({.dimension = 2, .x = 1, .y = 2, .z = 3}, {7, 8}), *img);
    EXPECT_EQ(img->bpp, 8);
    EXPECT_EQ(img->data[0], 8);
}

TEST(Sgi, DamagedFilesFailWithTheirPairOrDecodeWhatTheyHold) {
    // The count at the start is the reference, so blocks held from elsewhere do not matter.
    const int32_t blocks = MemCount();
    std::vector<uint8_t> badMagic = SgiFile({}, {0});
    badMagic[1] = 0;
    const std::vector<uint8_t> header = SgiFile({}, {});
    // The one table entry points at offset 0x1000 = 4096 for 2 bytes, in a file of 520.
    std::vector<uint8_t> rowOutside = SgiFile({.storage = 1}, {0, 0, 0x10, 0, 0, 0, 0, 2});
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        // The pair tells the kinds of failure apart: (7, 2) for a wrong magic, (7, 1) for a
        // variant that is not decoded, (4, 1) for an impossible size and (6, 3) for data that ends
        // too soon.
        std::pair<int32_t, int32_t> error;
    } cases[] = {
        {"bad magic", badMagic, {7, 2}},
        {"short header", std::vector<uint8_t>(header.begin(), header.begin() + 50), {6, 3}},
        {"2 bytes per channel", SgiFile({.bpc = 2}, {0, 0}), {7, 1}},
        {"storage 2", SgiFile({.storage = 2}, {0}), {7, 1}},
        {"colour map", SgiFile({.colourMap = 1}, {0}), {7, 1}},
        {"5 channels", SgiFile({.z = 5}, {0, 0, 0, 0, 0}), {7, 1}},
        {"dimension 4", SgiFile({.dimension = 4}, {0}), {7, 1}},
        {"zero width", SgiFile({.x = 0}, {0}), {4, 1}},
        {"verbatim data ends", SgiFile({.x = 9, .y = 9, .z = 3}, {1, 2, 3}), {6, 3}},
        {"tables end", SgiFile({.storage = 1, .x = 200, .y = 200, .z = 4}, {1, 2, 3}), {6, 3}},
        {"row outside the file", rowOutside, {6, 3}},
    };
    for (const auto& c : cases) {
        Image img;
        EXPECT_EQ(ErrorOf([&] { SGIDecode(c.bytes, *img); }), c.error) << c.what;
        // A failed decode must leave the image without pixels.
        EXPECT_EQ(img->data, nullptr) << c.what;
    }
    EXPECT_EQ(MemCount(), blocks);
    // A coded row that ends early, or runs on past the row, fills what it reaches; the rest is zero.
    Image img;
    // The rows lie at 0x210 = 528 and 530, right after 16 bytes of tables. The bottom row's run of
    // six 5s is cut to the width of 4; the top row gets two 9s and then zeros.
    SGIDecode(
        SgiFile({.storage = 1, .x = 4, .y = 2}, {0, 0, 2, 0x10, 0, 0, 2, 0x12, 0, 0, 0, 2, 0, 0, 0, 2, 6, 5, 2, 9}),
        *img);
    EXPECT_EQ(std::vector(img->data, img->data + 8), (std::vector<uint8_t>{9, 9, 0, 0, 5, 5, 5, 5}));
}

TEST(Sgi, TooLargeForTheHeaderFails) {
    // One more than 65535, the largest width that the 16-bit field holds.
    const Image img = MakeImage(65536, 1, 24);
    ByteWriter out(1, "Test.out");
    EXPECT_EQ(ErrorOf([&] { SGIEncode(*img, true, out); }), std::make_pair(4, 1));
}

TEST(Sgi, Info) {
    TempDir dir;
    SGISetRLE(1);
    SGISave(dir / "x.rgb", *SgiImage(6, 4, 32));
    FFInfoRec info;
    SGIInfo(dir / "x.rgb", info);
    EXPECT_EQ(info.width, 6);
    EXPECT_EQ(info.height, 4);
    EXPECT_EQ(info.bypp, 4);
    EXPECT_EQ(info.bpp, 32);
    EXPECT_EQ(info.frames, 1);
    EXPECT_EQ(info.fileSize, static_cast<double>(ReadBytes(dir / "x.rgb").size()));
    EXPECT_EQ(info.videoCompression, "Run Length Encoding (RLE)");
    EXPECT_TRUE(info.hasVideo && info.videoReadable);
    // Three channels of 2 bytes make 48 bits. The file is a bare header, so its description must
    // not depend on pixel data.
    WriteBytes(dir / "y.rgb", SgiFile({.bpc = 2, .z = 3}, {}));
    FFInfoRec wide;
    SGIInfo(dir / "y.rgb", wide);
    EXPECT_EQ(wide.bpp, 48);
    EXPECT_FALSE(wide.videoReadable);
    EXPECT_TRUE(wide.videoCompression.empty());
}

TEST(Sgi, OtherDepthsAreWrittenAsRgb) {
    TempDir dir;
    // Only 32-bit images keep a fourth channel; the other depths are stored as three channels of 8
    // bits.
    for (const auto& [bpp, stored] : {std::pair{8, 24}, {15, 24}, {16, 24}, {24, 24}, {32, 32}}) {
        ExpectSavedUnchanged(bpp, bpp == 32, dir, "d.sgi", SGISave);
        FFInfoRec info;
        SGIInfo(dir / "d.sgi", info);
        EXPECT_EQ(info.bpp, stored);
    }
}

TEST(Sgi, ReachedByExtensionWithTheCodecSetting) {
    TempDir dir;
    const Image img = MakeImage(5, 4, 32);
    for (const int32_t codec : {0, 1}) {
        const FFInfoRec info = ThroughDispatch(dir, "x.sgi", format_id::kSgi, codec, *img, true);
        EXPECT_EQ(info.displayName, "RGB, Silicon Graphics Image");
        EXPECT_EQ(info.videoCompression, codec != 0 ? "Run Length Encoding (RLE)" : "Uncompressed, full frames");
    }
    Image back;
    Image alpha;
    // Reads the file of the loop's last turn, the compressed one. The alpha arrives as an image of
    // its own, one byte for each of the 5 x 4 pixels.
    ImgLoad(dir / "x.sgi", *back, K_AUTO, &*alpha);
    for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(alpha->data[i], img->data[4 * i + 3]);
}

}  // namespace
