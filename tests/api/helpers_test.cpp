// Format helpers and value conversions through the built library.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "api_util.h"
#include "image_util.h"
#include "kiv.h"

namespace {

// Exercises exports that convert values or pixel buffers, or read single items out of a file,
// without a file handle. Conversions are compared with values worked out by hand, file readers
// with files that ImageMagick or ffmpeg made or that the test wrote itself. The readers return a
// size, and 0 can mean both absent and failed, so the record of the last result is needed to tell
// these apart. The grey range is a setting that stays in the library between calls and acts on
// later loads.
TEST(Helpers, RGBPacksTheLowBytes) {
    EXPECT_EQ(KivRGB(255, 0, 0), 0x0000FFU);
    // 256 keeps only its low byte, 0; green 1 goes to the second byte and blue 2 to the third.
    EXPECT_EQ(KivRGB(256, 1, 2), 0x020100U);
    // -1 and 0x1FF both have the low byte 0xFF.
    EXPECT_EQ(KivRGB(-1, 0, 0x1FF), 0xFF00FFU);
}

TEST(Helpers, FourCCPadsWithBlanksAndLeavesTheRecord) {
    kiv_test::ImgHandle img;
    // The load fails on purpose, so that the record holds an error which KivMakeFourCC must leave
    // in place.
    KivImgLoadSingle(img.get(), "/nonexistent.png", 0);
    // The first character is the lowest byte: c is 0x63 and the final d, 0x64, is at the top.
    EXPECT_EQ(KivMakeFourCC("cvid"), 0x64697663U);
    EXPECT_EQ(KivMakeFourCC(""), 0x20202020U);
    // The two absent characters become blanks, 0x20, in the upper bytes.
    EXPECT_EQ(KivMakeFourCC("ab"), 0x20206261U);
    EXPECT_EQ(KivMakeFourCC("abcdef"), KivMakeFourCC("abcd"));
    const ApiResultRec rec = kiv_test::Last();
    EXPECT_EQ(rec.errorGroup, 6) << "the earlier error stays";
    // Null is refused with 0, unlike the empty string, which gives four blanks.
    EXPECT_EQ(KivMakeFourCC(nullptr), 0U);
    kiv_test::ExpectRefused();
}

TEST(Helpers, PixelReorderExchangesRedAndBlue) {
    std::vector<uint8_t> rgb{1, 2, 3, 4, 5, 6};
    KivPixelReorder(rgb.data(), 24, KIV_ORDER_RGB, rgb.data(), 2);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4})) << "in place";
    const std::vector<uint8_t> rgba{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> out(8, 0);
    KivPixelReorder(rgba.data(), 32, KIV_ORDER_RGB, out.data(), 2);
    // Only the first and third byte of each pixel change places; the fourth stays.
    EXPECT_EQ(out, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
    std::vector<uint8_t> untouched(8, 9);
    // Another order, a depth of 16 and a count of 0 all leave the destination as it was; a
    // negative count and a null source are refused as well.
    KivPixelReorder(rgba.data(), 32, 1, untouched.data(), 2);
    KivPixelReorder(rgba.data(), 16, KIV_ORDER_RGB, untouched.data(), 2);
    KivPixelReorder(rgba.data(), 32, KIV_ORDER_RGB, untouched.data(), 0);
    EXPECT_EQ(untouched, std::vector<uint8_t>(8, 9));
    KivPixelReorder(rgba.data(), 32, KIV_ORDER_RGB, untouched.data(), -1);
    kiv_test::ExpectRefused();
    KivPixelReorder(nullptr, 32, KIV_ORDER_RGB, untouched.data(), 1);
    kiv_test::ExpectRefused();
    EXPECT_EQ(untouched, std::vector<uint8_t>(8, 9));
}

TEST(Helpers, TiffTagsOfAFileThatImageMagickWrote) {
    kiv_test::TempDir dir;
    const std::string tif = dir / "plasma.tif";
    ASSERT_TRUE(kiv_test::Magick(kiv_test::kPlasma + " " + tif));
    std::array<uint8_t, 8> value{};
    const int32_t size = KivTiffGetTag(tif.c_str(), 256, value.data(), 8);  // the image width
    // TIFF allows the width as a 16-bit or a 32-bit value, so both sizes are right.
    ASSERT_TRUE(size == 2 || size == 4) << size;
    uint32_t width = 0;
    // Copies only the bytes returned; the rest of width is already zero, so on a little-endian
    // machine a 2-byte value reads correctly too.
    std::memcpy(&width, value.data(), static_cast<size_t>(size));
    EXPECT_EQ(width, 37U);
    EXPECT_EQ(KivTiffGetTag(tif.c_str(), 257, nullptr, 0), size) << "the size alone";
    EXPECT_EQ(KivTiffGetTag(tif.c_str(), 33432, value.data(), 8), 0) << "no copyright tag";
    EXPECT_EQ(KivTiffGetTag(tif.c_str(), 256, value.data(), -1), 0);
    kiv_test::ExpectRefused();
}

TEST(Helpers, TheGreyRangeOf16BitTiffImages) {
    kiv_test::TempDir dir;
    const std::string raw = dir / "grey.raw";
    const std::string tif = dir / "grey.tif";
    kiv_test::WriteBytes(raw, {0xE8, 0x03, 0xD0, 0x07, 0xB8, 0x0B});  // 1000, 2000, 3000
    ASSERT_TRUE(kiv_test::Magick("-size 3x1 -depth 16 -endian LSB gray:" + raw + " " + tif));
    // Loads the file anew on each call, because the grey range takes effect while loading and not
    // on an image already in memory.
    const auto greys = [&] {
        kiv_test::ImgHandle img;
        EXPECT_EQ(KivImgLoadSingle(img.get(), tif.c_str(), 0), KIV_RESULT_OK);
        std::vector<int32_t> values;
        for (int32_t x = 0; x < 3; ++x) {
            int32_t r = 0, g = 0, b = 0;
            KivImgGetPixelRGB(img.get(), x, 0, &r, &g, &b);
            values.push_back(r);
        }
        return values;
    };
    KivTiffSet16to8bitGrayRange(K_AUTO, K_AUTO);
    const std::vector<int32_t> own = greys();
    // With an automatic range the image's own limits count: 1000 becomes 0, 3000 becomes 255 and
    // 2000 lies halfway.
    EXPECT_EQ(own.front(), 0);
    EXPECT_NEAR(own[1], 127, 1);
    EXPECT_EQ(own.back(), 255);
    KivTiffSet16to8bitGrayRange(0, 4000);
    const std::vector<int32_t> wide = greys();
    // Over 0 to 4000, the value 1000 gives 1000 x 255 / 4000 = 63.75, and 3000 gives 191.25.
    EXPECT_NEAR(wide[0], 64, 1);
    EXPECT_NEAR(wide[2], 191, 1);
}

TEST(Helpers, BayerTrailerOfA512By384File) {
    kiv_test::TempDir dir;
    const std::string bay = dir / "frame.bay";
    // 512 x 384 = 196608 bytes of pixels and 1024 of trailer make 197632. The pixels stay zero, so
    // trailer bytes read from the wrong place do not match.
    std::vector<uint8_t> bytes(197632, 0);
    for (size_t i = 0; i < 1024; ++i) bytes[196608 + i] = static_cast<uint8_t>(i * 7);
    kiv_test::WriteBytes(bay, bytes);
    std::vector<uint8_t> buffer(2000, 0);
    EXPECT_EQ(KivBayerGetHdr(bay.c_str(), buffer.data(), 100), 100);
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + 196608, 100), 0);
    // The byte after the requested 100 is untouched.
    EXPECT_EQ(buffer[100], 0);
    // A larger buffer gets the whole trailer and no more.
    EXPECT_EQ(KivBayerGetHdr(bay.c_str(), buffer.data(), 2000), 1024);
    const std::string other = dir / "other.bay";
    kiv_test::WriteBytes(other, std::vector<uint8_t>(1000, 0));
    // The size of this file does not fit, which gives 0 and an error in the record.
    EXPECT_EQ(KivBayerGetHdr(other.c_str(), buffer.data(), 100), 0);
    const ApiResultRec rec = kiv_test::Last();
    EXPECT_EQ(rec.errorGroup, 7);
    EXPECT_EQ(rec.errorCode, 2);
    EXPECT_EQ(KivBayerGetHdr(bay.c_str(), nullptr, 100), 0);
    kiv_test::ExpectRefused();
}

TEST(Helpers, AviInfoTagsOfAFileThatFfmpegWrote) {
    kiv_test::TempDir dir;
    const std::string avi = dir / "clip.avi";
    ASSERT_TRUE(
        kiv_test::Shell("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=32x24:rate=5:duration=0.4 "
                        "-c:v rawvideo -pix_fmt bgr24 -metadata artist=Artist -metadata title='A title' '" +
                        avi + "'"));
    std::array<char, 16> text{};
    text.fill('x');
    // The return value is the full length of Artist, 6, although only 3 characters fit. The
    // terminating zero comes on top of the given size: it goes to text[3] and text[4] keeps its x,
    // so a buffer needs one byte more than the size passed.
    EXPECT_EQ(KivAviGetCustomInfo(avi.c_str(), "IART", text.data(), 3), 6);
    EXPECT_EQ(std::string(text.data()), "Art");
    EXPECT_EQ(text[4], 'x');
    // With no buffer the call only measures: A title has 7 characters.
    EXPECT_EQ(KivAviGetCustomInfo(avi.c_str(), "INAMxyz", nullptr, 0), 7) << "the first four characters";
    // A tag that is absent gives 0, an empty text and a good record. The file that is absent,
    // below, also gives 0, but with an error.
    EXPECT_EQ(KivAviGetCustomInfo(avi.c_str(), "ICOP", text.data(), 15), 0);
    EXPECT_EQ(std::string(text.data()), "");
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    EXPECT_EQ(KivAviGetCustomInfo((dir / "none.avi").c_str(), "IART", text.data(), 15), 0);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_ERROR);
    EXPECT_EQ(KivAviGetCustomInfo(avi.c_str(), "IART", text.data(), -1), 0);
    kiv_test::ExpectRefused();
    kiv_test::ExpectNoLeak([&] {
        KivAviGetCustomInfo(avi.c_str(), "IART", text.data(), 15);
        KivAviGetCustomInfo((dir / "none.avi").c_str(), "IART", text.data(), 15);
    });
}

}  // namespace
