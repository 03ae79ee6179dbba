/*
 * Checks the Bayer picture reader at two levels. The decoder is fed cell arrays made in memory and
 * compared with OpenCV, with flat input, or with its own result for the same cells in plain row
 * order. The file-level calls then read synthetic files from a temporary directory, and their
 * geometry, description, pixels or error pair are checked. Both levels share the repeatable noise
 * generator, so a test can rebuild a file's cells from its seed instead of keeping them.
 */
#include "formats/still/ff_bay.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "foundation/memory.h"
#include "image_tools.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;

// A linear congruential generator whose unsigned arithmetic wraps modulo 2^32, so a seed gives the
// same bytes on every platform. Bits 16 to 23 of the state are taken because the low bits of such
// a generator repeat quickly. Seed 1 gives the state 1103527590 and so a first byte of 198.
std::vector<uint8_t> Noise(size_t count, uint32_t seed) {
    std::vector<uint8_t> v(count);
    for (auto& b : v) {
        seed = seed * 1103515245U + 12345U;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

// Sizes the output from the cell count, three bytes a pixel for colour and one for Mono, so raw
// must hold w * h cells for the result to be a whole picture.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& raw, int32_t w, int32_t h, bool plain, bay::Pattern p) {
    std::vector<uint8_t> pixels(raw.size() * (p == bay::Pattern::Mono ? 1 : 3));
    BayDecode(raw, pixels, w, h, plain, p);
    return pixels;
}

// A file of a recognised size with a trailer.
std::vector<uint8_t> BayFileBytes(int32_t height, const char* marker, uint8_t flag, uint8_t code,
                                  const char* format = "BAY 2") {
    // The trailer takes the last 1024 bytes, after 512 * height cells: height 144 puts it at 73728
    // in a file of 74752 bytes. Trailer bytes that are not set below keep their noise. The format
    // text must have at least five characters.
    std::vector<uint8_t> bytes = Noise(size_t{512} * height + 1024, 5);
    uint8_t* t = bytes.data() + size_t{512} * height;
    t[0] = static_cast<uint8_t>(marker[0]);
    t[1] = static_cast<uint8_t>(marker[1]);
    std::copy(format, format + 5, t + 3);
    t[8] = flag;
    t[11] = code;
    return bytes;
}

// The order matters: the OpenCV comparison pairs these with its conversion codes by index.
constexpr bay::Pattern kColourPatterns[] = {bay::Pattern::BGGR, bay::Pattern::GRBG, bay::Pattern::RGGB,
                                            bay::Pattern::GBRG};

// OpenCV rounds its means where ours truncate, so its values are ours or one above.
TEST(Bay, InteriorMatchesOpenCvsBilinearDemosaicing) {
    // OpenCV names a pattern by the second and third cells of the second row, not by the top left
    // corner. BGGR has G R G there, so its code is BayerRG.
    const int codes[] = {cv::COLOR_BayerRG2BGR, cv::COLOR_BayerGB2BGR, cv::COLOR_BayerBG2BGR, cv::COLOR_BayerGR2BGR};
    for (const int32_t w : {16, 7})
        for (const int32_t h : {10, 5})
            for (int p = 0; p < 4; ++p) {
                SCOPED_TRACE(testing::Message() << w << "x" << h << " pattern " << p);
                // Not const, because the Mat constructor takes a plain void pointer. The Mat
                // borrows these cells without copying them, so raw must outlive it.
                auto raw = Noise(size_t(w) * h, static_cast<uint32_t>(p + w));
                const cv::Mat cells(h, w, CV_8UC1, raw.data());
                cv::Mat theirs;
                cv::cvtColor(cells, theirs, codes[p]);
                const auto ours = Decode(raw, w, h, true, kColourPatterns[p]);
                // Leaves out the border and the odd last row and column, which the two decoders
                // need not fill alike. For 7 x 5 this compares x from 1 to 4 and y from 1 to 2.
                for (int y = 1; y + 1 < (h & ~1); ++y)
                    for (int x = 1; x + 1 < (w & ~1); ++x)
                        for (int c = 0; c < 3; ++c) {
                            const int diff = theirs.at<cv::Vec3b>(y, x)[c] - ours[(y * w + x) * 3 + c];
                            EXPECT_TRUE(diff == 0 || diff == 1) << x << "," << y << "," << c << ": " << diff;
                        }
            }
}

TEST(Bay, UniformCellsGiveUniformPixelsBordersIncluded) {
    const struct { int32_t w, h; } sizes[] = {{2, 2}, {5, 3}, {8, 6}, {9, 7}};
    for (const auto& s : sizes)
        for (const bay::Pattern p : kColourPatterns)
            for (const bool plain : {true, false}) {
                // With equal cells, neither the pattern nor the row packing can change the answer,
                // so a differing pixel means that a wrong neighbour or weight was used. The 2 x 2
                // size has no interior at all.
                const std::vector<uint8_t> raw(size_t(s.w) * s.h, 77);
                EXPECT_EQ(Decode(raw, s.w, s.h, plain, p), std::vector<uint8_t>(raw.size() * 3, 77))
                    << s.w << "x" << s.h << " pattern " << static_cast<int>(p);
            }
}

TEST(Bay, OddLastRowAndColumnRepeatTheirNeighbours) {
    const int32_t w = 7;
    const int32_t h = 5;
    const auto raw = Noise(size_t{w} * h, 9);
    const auto pixels = Decode(raw, w, h, true, bay::Pattern::RGGB);
    // The stride is in pixels and is passed in, since the full picture is 7 wide and the cropped
    // one 6.
    const auto pixelAt = [](const std::vector<uint8_t>& p, size_t stride, size_t x, size_t y) {
        return std::vector(p.begin() + static_cast<ptrdiff_t>((y * stride + x) * 3),
                           p.begin() + static_cast<ptrdiff_t>((y * stride + x) * 3 + 3));
    };
    const auto at = [&](int x, int y) { return pixelAt(pixels, w, x, y); };
    for (int y = 0; y < h; ++y) EXPECT_EQ(at(w - 1, y), at(w - 2, y)) << y;
    for (int x = 0; x < w; ++x) EXPECT_EQ(at(x, h - 1), at(x, h - 2)) << x;
    // The even part is what the cells alone give.
    const auto cropped = [&] {
        std::vector<uint8_t> c;
        // Keeps the first six cells of the first four rows, which drops the odd column and row and
        // leaves the pattern's phase unchanged.
        for (ptrdiff_t y = 0; y < 4; ++y) c.insert(c.end(), raw.begin() + y * w, raw.begin() + y * w + 6);
        return c;
    }();
    const auto even = Decode(cropped, 6, 4, true, bay::Pattern::RGGB);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 5; ++x) EXPECT_EQ(pixelAt(even, 6, x, y), at(x, y));
}

TEST(Bay, InterleavedRowPairsAreUnpacked) {
    for (const int32_t w : {6, 7}) {
        const int32_t h = 5;
        const auto plain = Noise(size_t(w) * h, 4);
        std::vector<uint8_t> packed;
        for (int y = 0; y + 1 < h; y += 2) {
            // Each 2 x 2 block is stored whole, upper pair first. At width 6 the first cells come
            // from plain positions 0, 1, 6, 7, then 2, 3, 8, 9.
            for (int x = 0; x + 1 < w; x += 2)
                for (int r = 0; r < 2; ++r)
                    for (int c = 0; c < 2; ++c) packed.push_back(plain[(y + r) * w + x + c]);
            // An odd width leaves one column without a partner; its two cells close the row pair.
            // At width 7 these are positions 6 and 13.
            if (w % 2 != 0)
                for (int r = 0; r < 2; ++r) packed.push_back(plain[(y + r) * w + w - 1]);
        }
        // The fifth row has no partner either and is stored as it is.
        packed.insert(packed.end(), plain.end() - w, plain.end());
        for (const bay::Pattern p : {bay::Pattern::GRBG, bay::Pattern::Mono})
            EXPECT_EQ(Decode(packed, w, h, false, p), Decode(plain, w, h, true, p)) << w;
    }
    const auto mono = Noise(12, 2);
    EXPECT_EQ(Decode(mono, 4, 3, true, bay::Pattern::Mono), mono);
}

TEST(Bay, RecognisedFiles) {
    TempDir dir;
    // The exposure column is what the description reports as fps. Code 4 under ML and code 1 under
    // RO both give 250, so a code has to be read together with its marker; code 9 under EK gives
    // 0. The last case is 640 * 480 bytes with no trailer, hence no model name before " (color)".
    const struct {
        std::vector<uint8_t> bytes;
        int32_t width, height, bpp;
        const char* compression;
        double exposure;
    } cases[] = {
        {BayFileBytes(144, "ML", 1, 4), 512, 144, 24, "HG (color)", 250},
        {BayFileBytes(384, "EK", 2, 3), 512, 384, 8, "HR (monochrome)", 1000},
        {BayFileBytes(384, "EK", 1, 9), 512, 384, 24, "HRC (color)", 0},
        {BayFileBytes(144, "RO", 1, 1), 512, 144, 24, "RO (color)", 250},
        {Noise(307200, 1), 640, 480, 24, " (color)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compression);
        WriteBytes(dir / "x.bay", c.bytes);
        FFInfoRec info;
        BayInfo(dir / "x.bay", info);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.bpp, c.bpp);
        EXPECT_EQ(info.bypp, c.bpp / 8);
        EXPECT_EQ(info.videoCompression, c.compression);
        EXPECT_EQ(info.fps, c.exposure);
        EXPECT_EQ(info.fileSize, static_cast<double>(c.bytes.size()));
        EXPECT_TRUE(info.hasVideo && info.videoReadable);
        Image img;
        BayLoad(dir / "x.bay", *img);
        EXPECT_EQ(img->width, c.width);
        EXPECT_EQ(img->bpp, c.bpp);
        // The 8-bit palette is a grey ramp, so entry 9 has blue 9. Index 512 is the first pixel of
        // the second row, which the packing stores as the third byte of the file.
        if (c.bpp == 8) {
            EXPECT_EQ(PalBlue(*img, 9), 9);
            // Monochrome files store their rows in interleaved pairs too.
            EXPECT_EQ(img->data[512], c.bytes[2]);
        }
    }
    // The 640 x 480 size is RGGB in plain rows.
    const auto raw = Noise(307200, 1);
    // Relies on the loop above having left its last case, the 307200 bytes of noise from seed 1,
    // in x.bay.
    Image img;
    BayLoad(dir / "x.bay", *img);
    EXPECT_EQ(std::vector(img->data, img->data + img->size), Decode(raw, 640, 480, true, bay::Pattern::RGGB));
}

TEST(Bay, CustomGeometryAndTrailer) {
    TempDir dir;
    const auto bytes = Noise(100000, 8);
    WriteBytes(dir / "x.bay", bytes);
    Image img;
    // 100000 bytes match no recognised size. The custom load fails with the same pair when the
    // geometry needs more than the file has: 320 * 320 is 102400.
    EXPECT_EQ(ErrorOf([&] { BayLoad(dir / "x.bay", *img); }), std::make_pair(7, 2));
    EXPECT_EQ(ErrorOf([&] { BayLoadCustom(dir / "x.bay", *img, 320, 320, bay::Pattern::RGGB, true); }),
              std::make_pair(7, 2));
    // 316 * 316 is 99856, so the file is 144 bytes longer than needed, and the surplus is ignored.
    BayLoadCustom(dir / "x.bay", *img, 316, 316, bay::Pattern::BGGR, false);
    EXPECT_EQ(img->bpp, 24);
    EXPECT_EQ(
        std::vector(img->data, img->data + img->size),
        Decode(std::vector(bytes.begin(), bytes.begin() + ptrdiff_t{316} * 316), 316, 316, false, bay::Pattern::BGGR));
    BayLoadCustom(dir / "x.bay", *img, 3, 1, bay::Pattern::Mono, true);
    EXPECT_EQ(img->bpp, 8);
    EXPECT_EQ(PalBlue(*img, 255), 255);
    // Bad arguments give a different pair from a file that is too short: here a pattern value of
    // 5, then a colour picture one cell wide.
    EXPECT_EQ(ErrorOf([&] { BayLoadCustom(dir / "x.bay", *img, 3, 3, static_cast<bay::Pattern>(5), true); }),
              std::make_pair(4, 1));
    EXPECT_EQ(ErrorOf([&] { BayLoadCustom(dir / "x.bay", *img, 1, 9, bay::Pattern::RGGB, true); }),
              std::make_pair(4, 1));
    std::vector<uint8_t> buffer(2000);
    EXPECT_EQ(ErrorOf([&] { BayGetHdr(dir / "x.bay", buffer); }), std::make_pair(7, 2));
    const auto file = BayFileBytes(384, "EK", 1, 2);
    WriteBytes(dir / "h.bay", file);
    // The result is the number of bytes copied, the smaller of the buffer and the 1024-byte
    // trailer. The trailer starts at 512 * 384 = 196608.
    EXPECT_EQ(BayGetHdr(dir / "h.bay", std::span(buffer).first(100)), 100);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, file.begin() + 196608));
    EXPECT_EQ(BayGetHdr(dir / "h.bay", buffer), 1024);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 1024, file.begin() + 196608));
}

TEST(Bay, DamagedFilesFailWithTheirPair) {
    TempDir dir;
    // Taken before any load, so that the last check can show that failed loads leave no block
    // behind. Each Image is destroyed at the end of its pass.
    const int32_t blocks = MemCount();
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::pair<int32_t, int32_t> load;
        // Whether the description succeeds although the load fails. An unknown colour flag still
        // leaves the size known, so the file is described but marked as not readable.
        bool describable;
    } cases[] = {
        {"no format text", BayFileBytes(144, "ML", 1, 1, "BAY 1"), {7, 2}, false},
        {"unknown colour flag", BayFileBytes(384, "ML", 3, 1), {7, 1}, true},
        {"empty", {}, {7, 2}, false},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / "x.bay", c.bytes);
        Image img;
        EXPECT_EQ(ErrorOf([&] { BayLoad(dir / "x.bay", *img); }), c.load) << c.what;
        EXPECT_EQ(img->data, nullptr);
        FFInfoRec info;
        EXPECT_EQ(ErrorOf([&] { BayInfo(dir / "x.bay", info); }).first == 0, c.describable) << c.what;
        if (c.describable) {
            EXPECT_FALSE(info.videoReadable);
        }
    }
    EXPECT_EQ(MemCount(), blocks);
}

// Goes through the general load and description calls with automatic format choice, so it also
// covers the reader's registration. Code 2 under ML stands for 60.
TEST(Bay, ReachedByExtension) {
    TempDir dir;
    WriteBytes(dir / "x.bay", BayFileBytes(144, "ML", 1, 2));
    Image img;
    ImgLoad(dir / "x.bay", *img, K_AUTO, nullptr);
    EXPECT_EQ(img->width, 512);
    FFInfoRec info;
    FFInfo(dir / "x.bay", K_AUTO, info, FileScan{});
    EXPECT_EQ(info.displayName, "BAY, Bayer Image");
    EXPECT_EQ(info.videoCompression, "HG (color)");
    EXPECT_EQ(info.fps, 60);
}

}  // namespace
