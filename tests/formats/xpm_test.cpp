/*
 * Checks the XPM reader and writer against ImageMagick, which serves as the independent judge of
 * what a file's pixels are. The fixture gives both readings of a file in one byte order, so a test
 * can compare them as plain byte vectors. Reading is tested on files that ImageMagick makes and on
 * hand-written text; writing is tested by having ImageMagick, and in one test also our own loader,
 * read the result back. The last test feeds damaged and truncated text and checks the error pair
 * as well as the counts of memory blocks and open files.
 */
#include "formats/still/ff_xpm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "companion/xpm.h"
#include "foundation/files.h"
#include "foundation/memory.h"
#include "image_check.h"
#include "media/image.h"
#include "test_util.h"

namespace {

using namespace kiv;
using Bytes = std::vector<uint8_t>;

using kiv_test::ErrorOf;

class Xpm : public ::testing::Test {
protected:
    // ImageMagick's reading of a file, as blue, green, red like our 24-bit pixels.
    static Bytes TheirPixels(const std::string& path) {
        Bytes bgr = kiv_test::MagickRead(path).rgb;
        // Red and blue change places and green stays; testing i + 2 keeps the swap inside the
        // vector even if its size is no multiple of 3.
        for (size_t i = 0; i + 2 < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
        return bgr;
    }

    // Returns a copy, so the bytes outlive the local image. The depth check is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    Bytes OurPixels(const std::string& path) {
        Image img;
        XPMLoad(path, *img);
        EXPECT_EQ(img->bpp, 24);
        return Bytes(img->data, img->data + img->size);
    }

    std::string WriteText(const std::string& name, const std::string& text) {
        std::string path = dir / name;
        kiv_test::WriteBytes(path, Bytes(text.begin(), text.end()));
        return path;
    }

    // gtest builds a new fixture for each test, so file names need to be unique only within one
    // test.
    kiv_test::TempDir dir;
};

TEST_F(Xpm, ReadsTheFilesOfImageMagick) {
    const std::string d = dir.path() + "/";
    const struct {
        const char* name;
        std::string command;
        int32_t width, height;
    } cases[] = {
        {"named.xpm",
         "convert -size 5x3 xc:red -fill gray50 -draw 'point 1,1' -fill '#123456' -draw 'point 2,2' " + d + "named.xpm",
         5, 3},
        {"none.xpm", "convert -size 4x2 xc:none -fill white -draw 'point 0,0' " + d + "none.xpm", 4, 2},
        {"many.xpm", "convert -size 300x7 gradient:red-blue " + d + "many.xpm", 300, 7},
        {"plasma.xpm", "convert -size 61x43 plasma:fractal -seed 5 " + d + "plasma.xpm", 61, 43},
        {"one.xpm", "convert -size 1x1 xc:navy " + d + "one.xpm", 1, 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(kiv_test::Shell(c.command) == 0) << c.command;
        const std::string path = d + c.name;
        // For none.xpm this also fixes what a transparent pixel becomes: the same three bytes that
        // MagickRead delivers.
        EXPECT_EQ(OurPixels(path), TheirPixels(path)) << c.name;
        FFInfoRec info;
        XPMInfo(path, info);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.bpp, 24);
        EXPECT_EQ(info.bypp, 3);
        EXPECT_EQ(info.frames, 1);
        EXPECT_TRUE(info.hasVideo && info.videoReadable);
        EXPECT_GT(info.fileSize, 0);
    }
}

// Colour names and values of every form, several characters per pixel, and other keys than "c".
TEST_F(Xpm, ColourNamesAndValuesAgreeWithImageMagick) {
    // The entries with several keys check that "c" is chosen over "m" and that a symbolic name
    // after "s" is not taken for a colour; "g" has to serve where there is no "c". Names with
    // spaces must be read to the end of the string, not to the first blank.
    std::vector<std::string> colours = {
        "c red",           "c Navy Blue",     "c LightGoldenrod", "c gray",
        "c grey",          "c green",         "c maroon",         "c purple",
        "c gray",          "c DarkSlateGray", "c #0F0",           "c #00FF80",
        "c #800080008000", "c #FFF000111",    "c None",           "c lightgoldenrod",
        "c violet red",    "c white",         "c black",          "m white c #101010",
        "g #202020",       "s symbol c cyan", "c LightSlateBlue", "c medium purple",
        "c Lime Green",
    };
    // Adds gray0, GRAY1, gray2 and so on up to gray100, so the percentages are tested in both
    // cases of letters.
    for (int n = 0; n <= 100; ++n) colours.push_back((n % 2 == 0 ? "c gray" : "c GRAY") + std::to_string(n));
    // Two letters make the key, the first changing fastest: 0 is "aA", 27 is "bB" and 125, the
    // last one used here, is "vE". Keys stay unique letters up to 676 colours.
    const auto key = [](size_t i) {
        return std::string{static_cast<char>('a' + i % 26), static_cast<char>('A' + i / 26)};
    };
    // The image is one row with one pixel per colour, so the 25 listed entries and 101 grays give
    // the header "126 1 126 2".
    std::string text = "/* XPM */\nstatic char *names[] = {\n\"" + std::to_string(colours.size()) + " 1 " +
                       std::to_string(colours.size()) + " 2\",\n";
    std::string row;
    for (size_t i = 0; i < colours.size(); ++i) {
        text += "\"" + key(i) + " " + colours[i] + "\",\n";
        row += key(i);
    }
    // The comment between the colours and the pixels is part of the test: the reader has to skip
    // it.
    text += "/* pixels */\n\"" + row + "\"\n};\n";
    const std::string path = WriteText("names.xpm", text);
    EXPECT_EQ(OurPixels(path), TheirPixels(path));

    // Names of today's X11 table that ImageMagick does not know.
    EXPECT_EQ(XpmNamedColour("web gray"), 0x808080U);
    EXPECT_EQ(XpmNamedColour("DarkSlateGrey"), 0x2F4F4FU);
    EXPECT_EQ(XpmNamedColour("RebeccaPurple"), 0x663399U);
    // The result is 0xRRGGBB, and a numbered gray is a percentage of 255: 51 gives 130.05, rounded
    // to 130 or 0x82. Numbers end at 100, so gray101 below has no value.
    EXPECT_EQ(XpmNamedColour("Grey51"), 0x828282U);
    EXPECT_EQ(XpmNamedColour("x11 gray"), 0xBEBEBEU);
    EXPECT_EQ(XpmNamedColour("Lime"), 0x00FF00U);
    EXPECT_EQ(XpmNamedColour("gray101"), std::nullopt);
}

TEST_F(Xpm, ReadsTheOlderFormOfPlainLines) {
    Image img;
    // Keys are two characters wide and may contain a blank: the second is "# ", with its "c"
    // directly after it. The first row is thus red, blue, red. Its "\r\n" ending must not count as
    // pixels.
    XPMLoad(WriteText("two.xpm", "! XPM2\n3 2 2 2\n.. c red\n# c #0000FF\n..# ..\r\n# # ..\n"), *img);
    ASSERT_EQ(img->width, 3);
    EXPECT_EQ(Bytes(img->data, img->data + 6), (Bytes{0, 0, 255, 255, 0, 0}));
    // Offset 9 is 3 pixels of 3 bytes, so this is the first pixel of the second row, with no
    // padding between rows.
    EXPECT_EQ(Bytes(img->data + 9, img->data + 12), (Bytes{255, 0, 0}));
}

TEST_F(Xpm, WhatWeWriteImageMagickReads) {
    const struct {
        int32_t width, height, colours;
    } cases[] = {{1, 1, 1}, {17, 5, 50}, {7, 3, 21}, {128, 100, 12000}};  // the last needs 3 characters
    for (const auto& c : cases) {
        Bytes pixels(static_cast<size_t>(c.width * c.height * 3));
        for (size_t i = 0; i < pixels.size() / 3; ++i) {
            // The multiplication spreads a small counter over the high bytes, and the remainder
            // limits the number of colours. Pixel 1 gives 0x9E3779B1, stored as 0x79, 0x37, 0x9E;
            // pixel 0 is black.
            const auto v = static_cast<uint32_t>(i % static_cast<size_t>(c.colours)) * 2654435761U;
            pixels[3 * i] = static_cast<uint8_t>(v >> 8);
            pixels[3 * i + 1] = static_cast<uint8_t>(v >> 16);
            pixels[3 * i + 2] = static_cast<uint8_t>(v >> 24);
        }
        const std::string path = dir / ("out-" + std::to_string(c.width) + ".xpm");
        const XpmImage image{c.width, c.height, pixels.data()};
        ASSERT_EQ(WriteXpm(path, image), XpmResult::Ok);
        // ImageMagick's reading comes first because our own could hide an error that writer and
        // reader share.
        EXPECT_EQ(TheirPixels(path), pixels) << c.width;
        EXPECT_EQ(OurPixels(path), pixels) << c.width;
    }
}

// XPMSave writes 24 bits of any depth and leaves the caller's image as it was.
TEST_F(Xpm, SavedImagesOfEveryDepthReadBackInImageMagick) {
    for (const int32_t bpp : {8, 24, 32}) {
        Image img;
        _imgalloc_(*img, 13, 7, bpp, 1, "Test.img");
        for (int32_t i = 0; i < img->size; ++i) img->data[i] = static_cast<uint8_t>(i * 37 % 251);
        // The palette falls from byte to byte, so a wrong index or channel order shows. In the
        // 8-bit image pixel 1 has index 37, whose entry starts at byte 111 and holds 144, 143,
        // 142.
        for (int32_t i = 0; i < 768; ++i) img->pal[i] = static_cast<uint8_t>(255 - i % 256);
        const Bytes before(img->data, img->data + img->size);
        Bytes expected;
        for (int32_t i = 0; i < 13 * 7; ++i) {
            const uint8_t* p =
                bpp == 8 ? img->pal + 3 * size_t{img->data[i]} : img->data + std::ptrdiff_t{i} * img->bypp;
            // Three bytes are taken at every depth, so the fourth byte of a 32-bit pixel is not
            // expected in the file.
            expected.insert(expected.end(), p, p + 3);
        }
        const std::string path = dir / ("saved" + std::to_string(bpp) + ".xpm");
        XPMSave(path, *img);
        EXPECT_EQ(TheirPixels(path), expected) << bpp;
        EXPECT_EQ(Bytes(img->data, img->data + img->size), before);
        EXPECT_EQ(img->bpp, bpp);
    }
    // An image without pixels and a folder that does not exist must give different errors.
    Image empty;
    EXPECT_EQ(ErrorOf([&] { XPMSave(dir / "empty.xpm", *empty); }), std::pair(14, 1));
    Image one;
    _imgalloc_(*one, 1, 1, 24, 1, "Test.img");
    std::memset(one->data, 0, 3);
    EXPECT_EQ(ErrorOf([&] { XPMSave(dir / "missing/folder.xpm", *one); }), std::pair(7, 11));
}

TEST_F(Xpm, DamagedFilesAreNotReadable) {
    const std::string good =
        "/* XPM */\nstatic char *x[] = {\n\"3 2 2 1\",\n\". c red\",\n\"# c #0000FF\",\n"
        "\".#.\",\n\"#.#\"\n};\n";
    const std::string bad[] = {
        "static char *x[] = {\"1 1 1 1\", \". c red\", \".\"};",         // no signature
        "/* XPM */ {\"0 1 1 1\", \". c red\", \".\"};",                  // no width
        "/* XPM */ {\"50000 50000 1 1\", \". c red\", \".\"};",          // beyond 31 bits
        "/* XPM */ {\"1 1 1 9\", \"......... c red\", \".........\"};",  // 9 characters per pixel
        "/* XPM */ {\"1 1 1 1\", \". c reddish\", \".\"};",              // unknown colour
        "/* XPM */ {\"1 1 1 1\", \". c #12345\", \".\"};",               // odd hexadecimal value
        "/* XPM */ {\"2 1 1 1\", \". c red\", \".x\"};",                 // unknown pixel
        "/* XPM */ {\"2 1 1 1\", \". c red\", \".\"};",                  // short row
        "/* XPM */ {\"1 1 one 1\", \". c red\", \".\"};",                // not a number
    };
    // Compared with the count at the end, so blocks that were allocated before do not matter.
    const int32_t blocks = MemCount();
    for (const std::string& text : bad) {
        Image img;
        EXPECT_EQ(ErrorOf([&] { XPMLoad(WriteText("bad.xpm", text), *img); }), std::pair(7, 8)) << text;
        // A failed load must not leave a partly filled image behind.
        EXPECT_EQ(img->data, nullptr);
    }
    Image img;
    EXPECT_EQ(ErrorOf([&] { XPMLoad(dir / "missing.xpm", *img); }), std::pair(7, 8));
    FFInfoRec info;
    EXPECT_EQ(ErrorOf([&] { XPMInfo(dir / "missing.xpm", info); }), std::pair(7, 8));
    // Every cut of a good file fails cleanly or, once the pixels are whole, reads them.
    for (size_t n = 0; n < good.size(); ++n) {
        const std::string path = WriteText("cut.xpm", good.substr(0, n));
        const auto result = ErrorOf([&] { XPMLoad(path, *img); });
        // The second row's "#.#" starts at offset 76, so a cut of 80 bytes is the first to include
        // its closing quote. From there on success is allowed although "};" is missing; a shorter
        // cut must fail.
        EXPECT_TRUE(result == std::pair(7, 8) || (result == std::pair(0, 0) && n >= good.find("#.#") + 4)) << n;
    }
    // The last cuts may have left a loaded image, which has to go before the blocks are counted.
    ImgFree(*img);
    EXPECT_EQ(MemCount(), blocks);
    EXPECT_EQ(FileCount(), 0);
}

}  // namespace
