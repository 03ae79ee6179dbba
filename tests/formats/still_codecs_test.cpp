// The TGA, PCX and BMP codecs against ImageMagick: what we write it reads to the same pixels, and
// what it writes we read to the pixels that it reads itself.
#include <gtest/gtest.h>

#include <string>

#include "formats/img_dispatch.h"
#include "formats/still/ff_tga.h"
#include "foundation/memory.h"
#include "image_check.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;

struct Size {
    int32_t w, h;
};
// Odd widths make BMP pad its rows (7 pixels of 24 bits are 21 bytes, stored as 24), and 130 is
// more than one TGA packet of 128 pixels can hold.
constexpr Size kSizes[] = {{1, 1}, {3, 2}, {7, 5}, {130, 3}, {2, 9}};

// The bits that a channel keeps in the file the format writes for an input depth.
int KeptBits(const std::string& ext, int32_t bpp) {
    // TGA and BMP store 15-bit input with 5 bits per channel, so comparing more bits would report
    // rounding as an error.
    if (bpp == 15 && ext != "pcx") return 5;
    return 8;
}

TEST(StillCodecs, WhatWeWriteImageMagickReads) {
    TempDir dir;
    for (const char* ext : {"tga", "bmp", "pcx"})
        for (int32_t bpp : {8, 15, 16, 24, 32})
            for (const Size& s : kSizes)
                for (bool rle : {true, false}) {
                    // The switch acts on TGA alone; a second round for the others would repeat the
                    // first.
                    if (!rle && std::string(ext) != "tga") continue;
                    TGASetRLE(rle);
                    Image img;
                    MakeTestImage(img, s.w, s.h, bpp, static_cast<uint32_t>(s.w * 31 + bpp));
                    const std::string file = dir / ("out" + std::to_string(bpp) + "." + ext);
                    ImgSave(file, *img, K_AUTO);
                    ASSERT_TRUE(NoError()) << file;
                    // First the source is held against ImageMagick's reading of the file, then our
                    // own reading against the same reference, which tells a writer's fault from a
                    // reader's.
                    ExpectSameAsMagick(*img, file, KeptBits(ext, bpp));
                    Image back;
                    ImgLoad(file, *back, K_AUTO, nullptr);
                    ASSERT_TRUE(NoError()) << file;
                    ExpectSameAsMagick(*back, file, KeptBits(ext, bpp));
                }
    // The setting is global, so it is put back for the tests that follow.
    TGASetRLE(true);
    // The images live inside the loops, so by now their blocks must be released.
    EXPECT_EQ(MemCount(), 0);
}

TEST(StillCodecs, WhatImageMagickWritesWeRead) {
    TempDir dir;
    const struct {
        const char* options;
        const char* out;
        // The bits compared follow the narrowest channel: RGB565 has 6 bits of green but is
        // compared at 5.
        int bits;
    } cases[] = {
        {"", "BMP3:a.bmp", 8},
        {"-type Palette", "BMP3:b.bmp", 8},
        {"-type Palette -compress RLE", "BMP3:c.bmp", 8},
        {"-colors 16", "BMP3:d.bmp", 8},
        {"-colors 2 -type Bilevel", "BMP3:e.bmp", 8},
        {"-define bmp:subtype=RGB565", "BMP:f.bmp", 5},
        {"-define bmp:subtype=RGB555", "BMP:g.bmp", 5},
        {"-alpha set", "BMP:h.bmp", 8},
        {"-alpha set -define bmp:subtype=ARGB4444", "BMP:i.bmp", 4},
        {"", "BMP2:j.bmp", 8},
        {"-compress None", "TGA:k.tga", 8},
        {"-compress RLE", "TGA:l.tga", 8},
        {"-type Palette -compress RLE", "TGA:m.tga", 8},
        {"-type Palette -compress None", "TGA:n.tga", 8},
        {"-alpha set -compress RLE", "TGA:o.tga", 8},
        {"", "PCX:p.pcx", 8},
        {"-type Palette", "PCX:q.pcx", 8},
    };
    // A width of 33 ends in the middle of a byte at 1 and 4 bits per pixel, and 1 x 1 leaves
    // nearly the whole row as padding.
    for (const Size& s : {Size{5, 3}, Size{33, 7}, Size{1, 1}}) {
        Image src;
        MakeTestImage(src, s.w, s.h, 24, static_cast<uint32_t>(s.w));
        const std::string ppm = dir / "src.ppm";
        // The source travels as PPM, so none of the codecs under test has a part in making the
        // input.
        WritePpm(*src, ppm);
        for (const auto& c : cases) {
            const std::string target = c.out;
            // "BMP3:a.bmp" splits into the coder "BMP3:" and the name "a.bmp", because the
            // directory has to go between them.
            const std::string coder = target.substr(0, target.find(':') + 1);
            const std::string file = dir / target.substr(coder.size());
            ASSERT_EQ(Shell(std::string("convert '")
                                .append(ppm)
                                .append("' ")
                                .append(c.options)
                                .append(" ")
                                .append(coder)
                                .append("'")
                                .append(file)
                                .append("'")),
                      0)
                << c.out;
            Image img;
            ImgLoad(file, *img, K_AUTO, nullptr);
            ASSERT_TRUE(NoError()) << c.out << " " << GetErrorText();
            // Compared with ImageMagick's reading of its own file, since reducing to a palette or
            // two colours has already changed the source.
            ExpectSameAsMagick(*img, file, c.bits);
        }
    }
    EXPECT_EQ(MemCount(), 0);
}

}  // namespace
