// Layouts and variants of the TGA, PCX and BMP codecs, on fixtures built byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/img_dispatch.h"
#include "formats/still/ff_tga.h"
#include "foundation/files.h"
#include "foundation/memory.h"
#include "image_check.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;

struct Bytes : std::vector<uint8_t> {
    Bytes& u8(int v) {
        push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& u16(int v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
    Bytes& u32(int64_t v) { return u16(static_cast<int>(v & 0xFFFF)).u16(static_cast<int>(v >> 16 & 0xFFFF)); }
    Bytes& fill(size_t n, int v) {
        insert(end(), n, static_cast<uint8_t>(v));
        return *this;
    }
};

Bytes TgaHeader(int idLength, int mapType, int type, int first, int mapLength, int entryBits, int w, int h, int depth,
                int descriptor) {
    Bytes b;
    b.u8(idLength).u8(mapType).u8(type).u16(first).u16(mapLength).u8(entryBits).u16(0).u16(0).u16(w).u16(h);
    b.u8(depth).u8(descriptor);
    return b;
}

// A Windows bitmap with a 40-byte header, the given palette bytes and body.
Bytes Bmp(int32_t w, int32_t h, int bits, int compression, const Bytes& palette, const Bytes& body) {
    Bytes b;
    const int64_t offset = 54 + static_cast<int64_t>(palette.size());
    b.u8('B').u8('M').u32(offset + static_cast<int64_t>(body.size())).u32(0).u32(offset).u32(40);
    b.u32(w).u32(h).u16(1).u16(bits).u32(compression).u32(static_cast<int64_t>(body.size())).u32(0).u32(0);
    b.u32(0).u32(0);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

class StillEdges : public ::testing::Test {
protected:
    // Loads bytes stored under a name; the error pair, (0, 0) on success.
    std::pair<int32_t, int32_t> Load(const Bytes& bytes, const std::string& name, Image& img) {
        WriteBytes(dir / name, bytes);
        return ErrorOf([&] { ImgLoad(dir / name, *img, K_AUTO, nullptr); });
    }
    void TearDown() override {
        EXPECT_EQ(MemCount(), 0);
        EXPECT_EQ(FileCount(), 0);
    }
    TempDir dir;
};

TEST_F(StillEdges, TgaIdFieldPaletteRangeAndOrientation) {
    // An 8-byte image ID, 16 palette entries from index 16 on, and a top-down 2 x 2 image.
    Bytes b = TgaHeader(8, 1, 1, 16, 16, 24, 2, 2, 8, 32);
    b.fill(8, 0xEE);
    for (int i = 0; i < 16; ++i) b.u8(i).u8(100 + i).u8(200 + i);
    b.u8(16).u8(17).u8(30).u8(31);
    Image img;
    ASSERT_EQ(Load(b, "a.tga", img), std::make_pair(0, 0));
    EXPECT_EQ(img->data[0], 16);
    EXPECT_EQ(img->data[3], 31);
    EXPECT_EQ(img->pal[45], 0);
    EXPECT_EQ(img->pal[49], 100);
    EXPECT_EQ(img->pal[95], 215);
    EXPECT_EQ(img->pal[96], 0);
    // The same pixels bottom-up come out flipped.
    b[17] = 0;
    ASSERT_EQ(Load(b, "b.tga", img), std::make_pair(0, 0));
    EXPECT_EQ(img->data[0], 30);
    EXPECT_EQ(img->data[3], 17);
    // 16-bit entries are 5-5-5, each channel shifted up by 3; 4-byte entries drop their fourth.
    b = TgaHeader(0, 1, 1, 0, 2, 16, 2, 1, 8, 32).u16(0x7C00).u16(0x83E1).u8(0).u8(1);
    ASSERT_EQ(Load(b, "c.tga", img), std::make_pair(0, 0));
    EXPECT_EQ(std::vector<uint8_t>(img->pal, img->pal + 6), (std::vector<uint8_t>{0, 0, 248, 8, 248, 0}));
    b = TgaHeader(0, 1, 1, 0, 1, 32, 1, 1, 8, 32).u8(1).u8(2).u8(3).u8(4).u8(0);
    ASSERT_EQ(Load(b, "d.tga", img), std::make_pair(0, 0));
    EXPECT_EQ(std::vector<uint8_t>(img->pal, img->pal + 4), (std::vector<uint8_t>{1, 2, 3, 0}));
}

// Both origin bits of the descriptor place the pixels: rows top-down or bottom-up, each row left
// to right or right to left, as ffmpeg decodes them and ImageMagick turns them upright.
TEST_F(StillEdges, TgaOriginsAsFfmpegAndImageMagickShowThem) {
    for (const char* origin : {"TopLeft", "TopRight", "BottomLeft", "BottomRight"}) {
        for (const char* variant : {"", "-compress RLE", "-colors 20 -type Palette", "-alpha set -channel A -fx 0.5"}) {
            SCOPED_TRACE(origin + std::string(" ") + variant);
            const std::string file = dir / "origin.tga";
            ASSERT_EQ(Shell("convert -size 13x7 -seed 3 plasma: " + std::string(variant) + " -orient " + origin + " '" +
                            file + "'"),
                      0);
            Image img;
            ASSERT_EQ(ErrorOf([&] { ImgLoad(file, *img, K_AUTO, nullptr); }), std::make_pair(0, 0));
            ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -i '" + file + "' -f rawvideo -pix_fmt rgb24 '" +
                            dir / "ffmpeg.rgb" + "'"),
                      0);
            ASSERT_EQ(Shell("convert '" + file + "' -auto-orient -depth 8 rgb:'" + dir / "magick.rgb" + "'"), 0);
            std::vector<uint8_t> ours;
            for (int32_t y = 0; y < img->height; ++y)
                for (int32_t x = 0; x < img->width; ++x) {
                    const Rgb p = PixelRgb(*img, x, y);
                    ours.insert(ours.end(), p.begin(), p.end());
                }
            EXPECT_EQ(ours, ReadBytes(dir / "ffmpeg.rgb"));
            EXPECT_EQ(ours, ReadBytes(dir / "magick.rgb"));
        }
    }
}

TEST_F(StillEdges, TgaPacketsStayInsideTheirRows) {
    Image img;
    _imgalloc_(*img, 130, 2, 24, 1, "Test.img");
    std::memset(img->data, 7, static_cast<size_t>(img->size));
    const uint8_t abcc[] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3};
    std::memcpy(img->data, abcc, sizeof abcc);  // the top row starts A B C C
    ImgSave(dir / "r.tga", *img, K_AUTO);
    const std::vector<uint8_t> f = ReadBytes(dir / "r.tga");
    // Bottom row: 130 equal pixels as runs of 128 and 2.
    const uint8_t bottom[] = {0xFF, 7, 7, 7, 0x81, 7, 7, 7};
    ASSERT_GE(f.size(), 18 + sizeof bottom + 8U);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 18, f.begin() + 26), std::vector<uint8_t>(bottom, bottom + 8));
    // Top row: a raw packet (A, B), a run of C C, then the other 126 pixels as one run.
    const uint8_t top[] = {0x01, 1, 1, 1, 2, 2, 2, 0x81, 3, 3, 3, 0xFD, 7, 7, 7};
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 26, f.begin() + 41), std::vector<uint8_t>(top, top + 15));
    Image back;
    ImgLoad(dir / "r.tga", *back, K_AUTO, nullptr);
    EXPECT_EQ(std::memcmp(back->data, img->data, static_cast<size_t>(img->size)), 0);
}

TEST_F(StillEdges, PcxLayoutsOldAndStandard) {
    Image img;
    MakeTestImage(img, 3, 2, 24);
    img->data[0] = 0xC5;
    ImgSave(dir / "s.pcx", *img, K_AUTO);
    const std::vector<uint8_t> f = ReadBytes(dir / "s.pcx");
    EXPECT_EQ(f[66] | f[67] << 8, 4);  // bytes per plane line
    EXPECT_EQ(f[68], 1);
    Image back;
    ImgLoad(dir / "s.pcx", *back, K_AUTO, nullptr);
    EXPECT_EQ(std::memcmp(back->data, img->data, static_cast<size_t>(img->size)), 0);
    // A single byte of 0xC0 or more in an 8-bit image is written as (193, byte).
    Image grey;
    _imgalloc_(*grey, 2, 1, 8, 1, "Test.img");
    grey->data[0] = 0xC0;
    grey->data[1] = 0x05;
    ImgSave(dir / "g.pcx", *grey, K_AUTO);
    const std::vector<uint8_t> g = ReadBytes(dir / "g.pcx");
    EXPECT_EQ(std::vector<uint8_t>(g.begin() + 128, g.begin() + 131), (std::vector<uint8_t>{193, 0xC0, 0x05}));

    // The older layout: planes one after another, the padding at the line's end.
    Bytes old;
    old.u8(10).u8(5).u8(1).u8(8).u16(0).u16(0).u16(2).u16(1).u16(3).u16(2).fill(49, 0).u8(3).u16(4).u16(0);
    old.fill(128 - old.size(), 0);
    for (int y = 0; y < 2; ++y) old.u8(10 + y).u8(11).u8(12).u8(20).u8(21).u8(22).u8(30).u8(31).u8(32).fill(3, 0);
    ASSERT_EQ(Load(old, "o.pcx", back), std::make_pair(0, 0));
    EXPECT_EQ(PixelRgb(*back, 2, 0), (Rgb{12, 22, 32}));
    EXPECT_EQ(PixelRgb(*back, 0, 1), (Rgb{11, 20, 30}));
    // The same bytes with palette information 1 follow the standard layout.
    old[68] = 1;
    ASSERT_EQ(Load(old, "n.pcx", back), std::make_pair(0, 0));
    EXPECT_EQ(PixelRgb(*back, 0, 0), (Rgb{10, 21, 32}));
    // Two planes are not readable.
    old[65] = 2;
    EXPECT_EQ(Load(old, "t.pcx", back), std::make_pair(7, 1));
}

TEST_F(StillEdges, BmpRowsNibblesAndRuns) {
    Image img;
    MakeTestImage(img, 3, 2, 24);
    ImgSave(dir / "w.bmp", *img, K_AUTO);
    const std::vector<uint8_t> f = ReadBytes(dir / "w.bmp");
    EXPECT_EQ(f.size(), 54U + 24U);
    EXPECT_EQ(f[2], 54 + 24);

    Bytes pal;
    for (int i = 0; i < 16; ++i) pal.u8(i).u8(i).u8(i).u8(0);
    // 4 bits: widths 1 and 3 take the high nibbles; rows are padded to 4 bytes.
    Image back;
    ASSERT_EQ(Load(Bmp(1, 1, 4, 0, pal, Bytes().u8(0xA5).fill(3, 0)), "n1.bmp", back), std::make_pair(0, 0));
    EXPECT_EQ(back->data[0], 0xA);
    ASSERT_EQ(Load(Bmp(3, 1, 4, 0, pal, Bytes().u8(0x12).u8(0x3F).fill(2, 0)), "n3.bmp", back), std::make_pair(0, 0));
    EXPECT_EQ(std::vector<uint8_t>(back->data, back->data + 3), (std::vector<uint8_t>{1, 2, 3}));

    // RLE8 rows that end early with line ends, a move, and a run past the row's end.
    Bytes rle;
    rle.u8(2).u8(5).u8(0).u8(0);                          // bottom row: 5 5 0 0
    rle.u8(0).u8(2).u8(1).u8(0).u8(9).u8(7);              // move right by 1, then a run past the end
    rle.u8(0).u8(0).u8(0).u8(3).u8(1).u8(2).u8(3).u8(0);  // top row: absolute 1 2 3, padded
    rle.u8(0).u8(1);
    ASSERT_EQ(Load(Bmp(4, 3, 8, 1, pal, rle), "r.bmp", back), std::make_pair(0, 0));
    EXPECT_EQ(std::vector<uint8_t>(back->data, back->data + 12),
              (std::vector<uint8_t>{1, 2, 3, 0, 0, 7, 7, 7, 5, 5, 0, 0}));

    // A negative height stores the rows from the top down.
    Bytes rows = Bytes().u8(1).u8(2).u8(3).u8(0).u8(4).u8(5).u8(6).u8(0);
    ASSERT_EQ(Load(Bmp(1, -2, 24, 0, {}, rows), "t.bmp", back), std::make_pair(0, 0));
    EXPECT_EQ(back->data[0], 1);
    EXPECT_EQ(back->data[3], 4);
}

TEST_F(StillEdges, BmpVariantsThatDoNotDecodeAreNotReadable) {
    Bytes pal = Bytes().fill(64, 0);
    const struct { int bits, compression; } cases[] = {{4, 1}, {4, 2}, {24, 4}, {24, 5}, {24, 9}, {2, 0}, {8, 3}};
    for (const auto& c : cases) {
        const Bytes b = Bmp(2, 2, c.bits, c.compression, pal, Bytes().fill(64, 0));
        Image img;
        EXPECT_EQ(Load(b, "v.bmp", img), std::make_pair(7, 1)) << c.bits << " " << c.compression;
        FFInfoRec info;
        FFInfo(dir / "v.bmp", K_AUTO, info, {});
        EXPECT_TRUE(info.hasVideo);
        EXPECT_FALSE(info.videoReadable);
    }
}

TEST_F(StillEdges, DispatchAlphaInfoAndRefusals) {
    Image img;
    MakeTestImage(img, 4, 3, 32);
    ImgSave(dir / "a.tga", *img, K_AUTO);
    Image back, alpha;
    ImgLoad(dir / "a.tga", *back, K_AUTO, &*alpha);
    ASSERT_EQ(alpha->bpp, 8);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(alpha->data[i], img->data[4 * i + 3]);
    EXPECT_EQ(alpha->pal[600], 200);
    MakeTestImage(img, 4, 3, 24);
    ImgSave(dir / "b.bmp", *img, K_AUTO);
    ImgLoad(dir / "b.bmp", *back, K_AUTO, &*alpha);
    EXPECT_EQ(alpha->data[5], 255);

    FFInfoRec info;
    FFInfo(dir / "b.bmp", K_AUTO, info, {});
    EXPECT_EQ(info.displayName, "BMP/DIB, Windows Device Independent Bitmap");
    EXPECT_EQ(info.frames, 1);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.videoCompression, "Uncompressed, full frames");
    EXPECT_EQ(info.audioCompression, "PCM, uncompressed");
    FFInfo(dir / "a.tga", K_AUTO, info, {});
    EXPECT_EQ(info.videoCompression, "Run Length Encoding (RLE)");
    EXPECT_EQ(info.bpp, 32);

    EXPECT_EQ(ErrorOf([&] { FFInfo(dir / "b.xyz", K_AUTO, info, {}); }), std::make_pair(14, 2));
    EXPECT_EQ(ErrorOf([&] { ImgSave(dir / "p.gif", *img, K_AUTO); }), std::make_pair(7, 2));
    Image empty;
    EXPECT_EQ(ErrorOf([&] { ImgSave(dir / "p.gif", *empty, K_AUTO); }), std::make_pair(7, 9));
    EXPECT_EQ(ErrorOf([&] { ImgLoad(dir / "b.xyz", *back, K_AUTO, nullptr); }), std::make_pair(7, 2));
    Image wide;
    _imgalloc_(*wide, 70000, 1, 8, 1, "Test.img");
    EXPECT_EQ(ErrorOf([&] { ImgSave(dir / "w.tga", *wide, K_AUTO); }), std::make_pair(4, 1));
    EXPECT_EQ(ErrorOf([&] { ImgSave(dir / "w.pcx", *wide, K_AUTO); }), std::make_pair(4, 1));
}

// Every still writer fails with its pair where the file cannot be made, quietly, and leaves no
// block or file open (the fixture checks both).
TEST_F(StillEdges, WritersFailWhereNoFileCanBeMade) {
    Image img;
    MakeTestImage(img, 5, 3, 24);
    const struct {
        const char* name;
        std::pair<int32_t, int32_t> error;
    } cases[] = {{"x.tga", {6, 2}}, {"x.pcx", {6, 2}},  {"x.bmp", {6, 2}}, {"x.sgi", {6, 2}},  {"x.ras", {6, 2}},
                 {"x.ppm", {6, 2}}, {"x.jpg", {7, 11}}, {"x.png", {6, 2}}, {"x.tif", {7, 11}}, {"x.xpm", {7, 11}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const auto error = ErrorOf([&] { ImgSave(dir / (std::string("missing/") + c.name), *img, K_AUTO); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // libtiff's own text of the failure, group 1, stands in for its pair.
        EXPECT_TRUE(error == c.error || (c.error == std::make_pair(7, 11) && error.first == 1))
            << error.first << "," << error.second;
        EXPECT_EQ(img->width, 5);
    }
}

TEST_F(StillEdges, SizesClaimedByAShortFileAreRefusedBeforeAllocating) {
    Image img;
    EXPECT_EQ(Load(TgaHeader(0, 0, 2, 0, 0, 0, 60000, 30000, 24, 0).fill(100, 1), "big.tga", img),
              std::make_pair(6, 3));
    EXPECT_EQ(Load(Bmp(0x7FFFFFFF, -0x7FFFFFFF, 32, 0, {}, Bytes().fill(100, 1)), "big.bmp", img),
              std::make_pair(6, 3));
    EXPECT_EQ(Load(Bmp(1 << 20, 1 << 20, 8, 1, {}, Bytes().u8(0).u8(1)), "rle.bmp", img), std::make_pair(5, 5));
}

// Truncated and damaged files fail with an error pair or load; they never crash or leak.
TEST_F(StillEdges, DamagedFilesFailCleanly) {
    std::vector<std::string> files;
    Image img;
    MakeTestImage(img, 9, 5, 8);
    for (const char* name : {"a.tga", "b.pcx", "c.bmp"}) files.push_back(dir / name);
    for (const std::string& f : files) ImgSave(f, *img, K_AUTO);
    MakeTestImage(img, 9, 5, 24);
    for (const char* name : {"d.tga", "e.pcx", "f.bmp"}) {
        files.push_back(dir / name);
        ImgSave(files.back(), *img, K_AUTO);
    }
    TGASetRLE(false);
    files.push_back(dir / "g.tga");
    ImgSave(files.back(), *img, K_AUTO);
    TGASetRLE(true);
    WritePpm(*img, dir / "src.ppm");
    ASSERT_EQ(Shell("convert '" + dir / "src.ppm" + "' -type Palette -compress RLE BMP3:'" + dir / "h.bmp" + "'"), 0);
    files.push_back(dir / "h.bmp");
    std::mt19937 random(5);
    for (const std::string& file : files) {
        const std::vector<uint8_t> good = ReadBytes(file);
        const std::string ext = file.substr(file.size() - 4);
        for (size_t cut = 0; cut < good.size(); cut += 1 + cut / 8) {
            WriteBytes(dir / ("cut" + ext), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
            Image out;
            const auto e = ErrorOf([&] { ImgLoad(dir / ("cut" + ext), *out, K_AUTO, nullptr); });
            EXPECT_TRUE(e == std::make_pair(0, 0) || e.first == 6 || e.first == 7) << file << " cut " << cut;
        }
        for (int round = 0; round < 100; ++round) {
            std::vector<uint8_t> bad = good;
            for (int k = 0; k < 4; ++k)
                bad[random() % std::min<size_t>(bad.size(), 80)] = static_cast<uint8_t>(random());
            WriteBytes(dir / ("bad" + ext), bad);
            Image out;
            const auto e = ErrorOf([&] { ImgLoad(dir / ("bad" + ext), *out, K_AUTO, nullptr); });
            EXPECT_TRUE(e == std::make_pair(0, 0) || e.first == 4 || e.first == 5 || e.first == 6 || e.first == 7)
                << file << " " << e.first << "," << e.second;
        }
    }
}

}  // namespace
