#include "media/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <set>
#include <vector>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "frame_util.h"
#include "media/image.h"
#include "media/palette_work.h"
#include "test_images.h"

namespace {

using namespace kiv;
using kiv_test::MakeImage;
using kiv_test::MakePicture;

// A plain reading of the palette routines, written apart from the library: whole images, cell
// by cell, in the order the steps are described.

int RefNearest(int r, int g, int b, int count, const uint8_t* pal) {
    int best = INT_MAX, result = 0;
    for (int i = 0; i < std::max(count, 1); ++i) {
        const uint8_t* e = pal + 3 * static_cast<ptrdiff_t>(i);
        const int d = (r - e[2]) * (r - e[2]) * 900 + (g - e[1]) * (g - e[1]) * 3481 + (b - e[0]) * (b - e[0]) * 121;
        if (d < best) best = d, result = i;
    }
    return result;
}

std::array<int, 513> RefErrTable(int w) {
    std::array<int, 513> t{};
    for (int i = 0; i < 20; ++i) {
        const int e = static_cast<int>(std::nearbyint(i * w / 16.0));
        t[256 + i] = e, t[256 - i] = -e;
        t[275 + i] = e / 2, t[237 - i] = -(e / 2);
        t[294 + i] = e / 4, t[218 - i] = -(e / 4);
    }
    return t;
}

struct RefPalette {
    std::vector<int> cells;
    std::array<uint8_t, 768> pal;
    int wanted;

    explicit RefPalette(const PalWork& work) : cells(work.cells, work.cells + kPalCells), pal(), wanted(work.wanted) {
        std::memcpy(pal.data(), work.palette, 768);
    }
    int Lookup(int r, int g, int b) {
        int& c = cells[(r >> 2) + 64 * (g >> 2) + 4096 * (b >> 2)];
        if (c == -1) c = RefNearest(r, g, b, wanted, pal.data());
        return c & 255;
    }
};

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

std::vector<uint8_t> RefRemap(const Qimg& src, RefPalette& map, int mode) {
    const int w = src.width, h = src.height;
    if (w < 4 || h < 4) mode = 0;
    std::vector<int> v(3 * static_cast<size_t>(w) * h);  // blue, green, red per pixel
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c) v[3 * i + c] = src.data[i * src.bypp + c];
    const std::array<int, 513> t7 = RefErrTable(7), t3 = RefErrTable(3), t5 = RefErrTable(5), t1 = RefErrTable(1);
    const auto pass = [&](int x, int y, const std::array<int, 513>& t, const int* e) {
        if (x < 0 || x >= w || y >= h) return;
        for (int c = 0; c < 3; ++c) v[3 * (y * w + x) + c] = Clamp(v[3 * (y * w + x) + c] + t[e[c] + 256]);
    };
    std::vector<uint8_t> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int* p = &v[3 * static_cast<size_t>(y * w + x)];
            const int k = map.Lookup(p[2], p[1], p[0]);
            const uint8_t* e = &map.pal[3 * static_cast<size_t>(k)];
            if (mode == 1) {
                const int th = 2 * kDitherMatrix[y % 128][x % 128];
                int m[3];
                for (int c = 0; c < 3; ++c) m[c] = Clamp(e[c] + (p[c] - e[c]) * th / 255);
                out[y * w + x] = static_cast<uint8_t>(map.Lookup(m[2], m[1], m[0]));
                continue;
            }
            out[y * w + x] = static_cast<uint8_t>(k);
            if (mode != 2 || (x == 0 && y % 2 == 0)) continue;
            const int err[3] = {p[0] - e[0], p[1] - e[1], p[2] - e[2]};
            pass(x + 1, y, t7, err);
            pass(x - 1, y + 1, t3, err);
            pass(x, y + 1, t5, err);
            pass(x + 1, y + 1, t1, err);
        }
    }
    return out;
}

constexpr int kWeight[3] = {900, 3481, 121};

struct RefBox {
    int lo[3], hi[3];
    double var[3];
    int split[3];
    int Len(int a) const { return hi[a] - lo[a]; }
    int Extent() const { return Len(0) * Len(0) * 900 + Len(1) * Len(1) * 3481 + Len(2) * Len(2) * 121; }
};

template <class F>
void EachCell(const RefBox& box, F f) {
    for (int b = box.lo[2]; b <= box.hi[2]; ++b)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int r = box.lo[0]; r <= box.hi[0]; ++r) f(r, g, b, r + 64 * g + 4096 * b);
}

// The mean colour of a box in 6-bit units, each seen cell weighing its pixels.
std::array<double, 3> RefMean(const std::vector<int>& cells, const RefBox& box) {
    double sum[3] = {}, total = 0;
    EachCell(box, [&](int r, int g, int b, int i) {
        if (cells[i] < 0) return;
        const int at[3] = {r, g, b};
        for (int a = 0; a < 3; ++a) sum[a] += at[a] * (cells[i] + 1.0);
        total += cells[i] + 1.0;
    });
    if (total == 0) return {0, 0, 0};
    return {sum[0] / total, sum[1] / total, sum[2] / total};
}

void RefMeasure(const std::vector<int>& cells, RefBox& box) {
    for (int a = 0; a < 3; ++a) {
        std::set<int> planes;
        EachCell(box, [&](int r, int g, int b, int i) {
            const int at[3] = {r, g, b};
            if (cells[i] != -1) planes.insert(at[a]);
        });
        if (planes.empty()) break;
        box.lo[a] = *planes.begin(), box.hi[a] = *planes.rbegin();
    }
    const std::array<double, 3> exact = RefMean(cells, box);
    int mean[3];
    for (int a = 0; a < 3; ++a) mean[a] = static_cast<int>(std::nearbyint(exact[a]));
    for (int a = 0; a < 3; ++a) {
        box.var[a] = 0;
        EachCell(box, [&](int r, int g, int b, int i) {
            const int at[3] = {r, g, b};
            if (cells[i] > 0) box.var[a] += cells[i] * double((at[a] - mean[a]) * (at[a] - mean[a]) * kWeight[a]);
        });
        box.split[a] = box.lo[a];
        double acc = 0;
        for (int p = box.lo[a]; p < box.hi[a]; ++p) {
            double plane = 0;
            EachCell(box, [&](int r, int g, int b, int i) {
                const int at[3] = {r, g, b};
                if (at[a] == p && cells[i] != -1) plane += cells[i];
            });
            acc += plane * ((mean[a] - p) * (mean[a] - p) * kWeight[a]);
            if (acc > 0.5 * box.var[a]) break;
            box.split[a] = p;
        }
    }
}

// The palette and inverse map that reducing the counted cells to n entries gives.
RefPalette RefReduce(const PalWork& counted, int n) {
    RefPalette out(counted);
    std::vector<int>& cells = out.cells;
    out.pal.fill(255);
    out.wanted = std::clamp(n, 2, 256);
    const auto corr = [](int v) { return v < 4 ? 0 : v; };
    const auto set = [&](size_t k, int r8, int g8, int b8) {
        out.pal[3 * k] = static_cast<uint8_t>(corr(b8));
        out.pal[3 * k + 1] = static_cast<uint8_t>(corr(g8));
        out.pal[3 * k + 2] = static_cast<uint8_t>(corr(r8));
    };
    const auto distinct = std::count_if(cells.begin(), cells.end(), [](int v) { return v != -1; });
    if (distinct > out.wanted) {
        std::vector<RefBox> boxes{RefBox{{0, 0, 0}, {63, 63, 63}, {}, {}}};
        RefMeasure(cells, boxes[0]);
        while (static_cast<int>(boxes.size()) < out.wanted) {
            double best = -1.0;
            int chosen = -1, axis = 0;
            for (size_t i = 0; i < boxes.size(); ++i)
                for (int a = 0; a < 3; ++a)
                    if (boxes[i].Extent() > 0 && boxes[i].Len(a) > 0 && boxes[i].var[a] > best)
                        best = boxes[i].var[a], chosen = static_cast<int>(i), axis = a;
            if (chosen < 0) break;
            RefBox upper = boxes[chosen];
            boxes[chosen].hi[axis] = boxes[chosen].split[axis];
            upper.lo[axis] = boxes[chosen].split[axis] + 1;
            RefMeasure(cells, boxes[chosen]);
            RefMeasure(cells, upper);
            boxes.push_back(upper);
        }
        for (size_t k = 0; k < boxes.size(); ++k) {
            const std::array<double, 3> m = RefMean(cells, boxes[k]);
            set(k, static_cast<int>(4 * m[0]), static_cast<int>(4 * m[1]), static_cast<int>(4 * m[2]));
            EachCell(boxes[k], [&](int, int, int, int i) { cells[i] = static_cast<int>(k); });
        }
    } else {
        size_t k = 0;
        for (int i = 0; i < kPalCells; ++i)
            if (cells[i] != -1)
                set(k, 4 * (i & 63), 4 * (i >> 6 & 63), 4 * (i >> 12)), cells[i] = static_cast<int>(k++);
    }
    const int dark = RefNearest(0, 0, 0, out.wanted, out.pal.data());
    if (dark != 0) {
        for (int c = 0; c < 3; ++c) std::swap(out.pal[c], out.pal[3 * static_cast<size_t>(dark) + c]);
        for (int& c : cells) c = c == 0 ? dark : c == dark ? 0 : c;
    }
    return out;
}

using kiv_test::Failure;

PalWork& Shared() { return *const_cast<PalWork*>(PalGetWork()); }

std::vector<uint8_t> Pixels(const Qimg& img) { return {img.data, img.data + img.size}; }

std::vector<int> Cells() { return {PalGetWork()->cells, PalGetWork()->cells + kPalCells}; }

std::vector<uint8_t> Palette(const Qimg& img) { return {img.pal, img.pal + 768}; }

// Counts the images and reduces them to n entries in the shared block.
void MakePalette(std::initializer_list<const Qimg*> images, int32_t n) {
    PalInit();
    PalClearVars();
    for (const Qimg* img : images) PalCountColors(*img);
    PalReduce(n);
}

TEST(PalOpt, CountingAddsOnePerPixelAndSaturates) {
    Image img;
    const uint8_t px[9] = {8, 9, 10, 11, 9, 10, 20, 9, 10};  // two pixels of one 6-bit colour, one of another
    MakeImage(*img, 3, 1, 24, px);
    PalInit();
    const int32_t blocks = MemCount();
    PalCountColors(*img);
    PalInit();  // clears the block it has
    EXPECT_EQ(MemCount(), blocks);
    EXPECT_EQ(PalGetWork()->cells[PalCell(2, 2, 2)], kPalEmpty);
    PalCountColors(*img);
    EXPECT_EQ(PalGetWork()->cells[PalCell(2, 2, 2)], 1);
    PalCountColors(*img);
    EXPECT_EQ(PalGetWork()->cells[PalCell(2, 2, 2)], 3);
    Shared().cells[PalCell(2, 2, 2)] = INT_MAX - 1;
    PalCountColors(*img);
    EXPECT_EQ(PalGetWork()->cells[PalCell(2, 2, 2)], INT_MAX);

    // The same colour at every depth lands in the same cell; an 8-bit image adds its counts.
    Image w15, w16, p8;
    const uint8_t c15[2] = {0x3F, 0x7C};  // red 31, green 1, blue 31
    const uint8_t c16[2] = {0x5F, 0xF8};  // red 31, green 2, blue 31
    MakeImage(*w15, 1, 1, 15, c15);
    MakeImage(*w16, 1, 1, 16, c16);
    const uint8_t idx[4] = {5, 5, 5, 0};
    MakeImage(*p8, 4, 1, 8, idx);
    p8->pal[15] = 248, p8->pal[16] = 8, p8->pal[17] = 250;
    PalClearVars();
    PalCountColors(*w15);
    PalCountColors(*w16);
    PalCountColors(*p8);
    EXPECT_EQ(PalGetWork()->cells[PalCell(62, 2, 62)], 4);
    EXPECT_EQ(PalGetWork()->cells[PalCell(0, 0, 0)], 0);  // p8's entry 0, used once
    // Another depth adds nothing: the bytes of a 24-bit image read as 12 bits.
    const std::vector<int> before = Cells();
    Image odd;
    MakeImage(*odd, 3, 1, 24, px);
    odd->bpp = 12;
    PalCountColors(*odd);
    EXPECT_EQ(Cells(), before);
    PalDone();
    EXPECT_EQ(PalGetWork(), nullptr);
}

TEST(PalOpt, FewColoursGiveOneEntryEachDarkestFirst) {
    Image img, out;
    const uint8_t px[12] = {0, 100, 200, 0, 100, 200, 255, 255, 255, 4, 8, 12};
    MakeImage(*img, 4, 1, 24, px);
    MakePalette({&*img}, 256);
    EXPECT_EQ(PalGetWork()->distinct, 3);
    // In the order of the cells: red 200 (blue varies slowest), then (12, 8, 4), then white; the
    // darkest then moves to index 0.
    const uint8_t* pal = PalGetWork()->palette;
    EXPECT_EQ(std::vector<uint8_t>(pal, pal + 9), (std::vector<uint8_t>{4, 8, 12, 0, 100, 200, 252, 252, 252}));
    EXPECT_EQ(pal[9], 255);
    EXPECT_EQ(pal[767], 255);
    PalRemap(*img, *out, kPalErrorDiffusion);  // one row: no dithering
    EXPECT_EQ(Pixels(*out), (std::vector<uint8_t>{1, 1, 2, 0}));

    const uint8_t one[3] = {0, 100, 200};
    MakeImage(*img, 1, 1, 24, one);
    MakePalette({&*img}, 256);
    EXPECT_EQ(std::vector<uint8_t>(pal, pal + 3), (std::vector<uint8_t>{0, 100, 200}));
    PalRemap(*img, *out, kPalNoDither);
    EXPECT_EQ(out->data[0], 0);
    EXPECT_EQ(Palette(*out), std::vector<uint8_t>(pal, pal + 768));

    for (const auto& [asked, wanted] : {std::pair{1, 2}, {1000, 256}, {16, 16}}) {
        PalReduce(asked);
        EXPECT_EQ(PalGetWork()->wanted, wanted);
    }
}

TEST(PalOpt, ReductionAgreesWithAPlainReading) {
    const struct {
        int w, h, n;
        uint32_t seed;
    } cases[] = {{64, 48, 256, 1}, {97, 31, 16, 2}, {40, 40, 2, 3}, {200, 150, 256, 4}, {23, 19, 200, 5}};
    for (const auto& c : cases) {
        Image img;
        MakePicture(*img, c.w, c.h, 24, c.seed);
        PalInit();
        PalCountColors(*img);
        ASSERT_GT(std::count_if(PalGetWork()->cells, PalGetWork()->cells + kPalCells, [](int v) { return v >= 0; }),
                  c.n);
        const RefPalette ref = RefReduce(*PalGetWork(), c.n);
        PalReduce(c.n);
        EXPECT_EQ(std::vector<uint8_t>(PalGetWork()->palette, PalGetWork()->palette + 768),
                  std::vector<uint8_t>(ref.pal.begin(), ref.pal.end()))
            << c.w << "x" << c.h;
        EXPECT_EQ(Cells(), ref.cells) << c.w << "x" << c.h;
        EXPECT_EQ(PalGetWork()->boxCount, ref.wanted);
    }
}

// Colours seen once weigh nothing in the variances, so all of them are 0 here; a box is cut only
// along an axis where it has room, and every entry is the colour of a box of the image.
TEST(PalOpt, ColoursSeenOnceStillFillThePalette) {
    std::vector<uint8_t> px;
    for (int i = 0; i < 40; ++i)
        px.insert(px.end(), {static_cast<uint8_t>(4 * (i % 5)), 0, static_cast<uint8_t>(4 * (i / 5))});
    Image img;
    MakeImage(*img, 40, 1, 24, px.data());
    MakePalette({&*img}, 12);  // more entries than red planes
    const PalWork& work = *PalGetWork();
    ASSERT_EQ(work.boxCount, 12);
    for (int i = 0; i < work.boxCount; ++i) {
        const PalBox& box = work.boxes[i];
        EXPECT_TRUE(box.rMin <= box.rMax && box.gMin <= box.gMax && box.bMin <= box.bMax) << i;
    }
    std::set<uint32_t> entries;
    for (size_t i = 0; i < 12; ++i) entries.insert(work.palette[3 * i] | work.palette[3 * i + 2] << 16);
    EXPECT_EQ(entries.size(), 12u);
}

struct Size {
    int w, h;
};
// Error diffusion maps rows in pairs, the lower one blocks of 32 pixels behind: widths about
// one and two blocks, and odd heights, end those pairs and blocks awkwardly.
constexpr Size kAwkward[] = {{1, 1},   {1, 9},  {9, 1},  {3, 3},   {3, 8},   {4, 4},     {5, 4},  {4, 7},
                             {17, 13}, {33, 6}, {64, 5}, {129, 5}, {5, 130}, {131, 129}, {256, 3}};

TEST(PalOpt, DitheringAgreesWithAPlainReadingAtAwkwardSizes) {
    for (const int bpp : {24, 32}) {
        for (const Size s : kAwkward) {
            Image img;
            MakePicture(*img, s.w, s.h, bpp, static_cast<uint32_t>(s.w * 7 + s.h));
            for (const int mode : {kPalNoDither, kPalOrderedDither, kPalErrorDiffusion}) {
                // Few entries, so that the errors are large and the dither reaches uncounted cells.
                MakePalette({&*img}, 12);
                RefPalette ref(*PalGetWork());
                const std::vector<uint8_t> expected = RefRemap(*img, ref, mode);
                Image out;
                PalRemap(*img, *out, mode);
                ASSERT_EQ(out->bpp, 8);
                EXPECT_EQ(Pixels(*out), expected) << s.w << "x" << s.h << " at " << bpp << ", mode " << mode;
                EXPECT_EQ(Cells(), ref.cells) << s.w << "x" << s.h << " at " << bpp << ", mode " << mode;
            }
        }
    }
}

TEST(PalOpt, WordSourcesAreWidenedFirst) {
    for (const int bpp : {15, 16}) {
        Image img, wide, out;
        _imgalloc_(*img, 37, 21, bpp, 1, "Test.words");
        kiv_test::Noise noise(9);
        for (int i = 0; i < img->size; ++i) img->data[i] = static_cast<uint8_t>(noise.Next());
        _imgalloc_(*wide, 37, 21, 24, 1, "Test.wide");
        (bpp == 15 ? Conv15To24 : Conv16To24)(int64_t{37} * 21, wide->data, img->data);
        MakePalette({&*img}, 20);
        RefPalette ref(*PalGetWork());
        const int32_t blocks = MemCount();
        PalRemap(*img, *out, kPalErrorDiffusion);
        EXPECT_EQ(MemCount(), blocks + 1);  // the result only
        EXPECT_EQ(Pixels(*out), RefRemap(*wide, ref, kPalErrorDiffusion));
    }
}

TEST(PalOpt, ErrorTables) {
    const std::array<int32_t, 513> t = MakeErrTable(7);
    EXPECT_EQ(t[256 + 19], 8);
    EXPECT_EQ(t[256 + 20], 0);
    EXPECT_EQ(t[256 + 37], 4);
    EXPECT_EQ(t[256 + 38], 4);
    EXPECT_EQ(t[256 + 58], 0);
    EXPECT_EQ(t[256 - 19], -8);
    for (const int w : {1, 3, 5, 7}) {
        const std::array<int32_t, 513> mine = MakeErrTable(w);
        const std::array<int, 513> ref = RefErrTable(w);
        EXPECT_TRUE(std::equal(mine.begin(), mine.end(), ref.begin())) << w;
    }
}

TEST(PalOpt, DiffusionStartsAtTheFirstPixelOfOddRows) {
    // Grey 10 on the entries grey 0 and grey 20. Row 0: pixel 0 keeps its error, so pixel 1 is 10
    // and maps to 0 as well. Row 1: pixel 0 is 12 (from above), maps to 20 and passes -4 on, so
    // pixel 1 (12 from above) becomes 8 and maps to 0.
    std::vector<uint8_t> px(size_t{3} * 4 * 4, 10);
    Image img, palImg, out;
    MakeImage(*img, 4, 4, 24, px.data());
    const uint8_t two[6] = {0, 0, 0, 20, 20, 20};
    MakeImage(*palImg, 2, 1, 24, two);
    MakePalette({&*palImg}, 256);
    PalRemap(*img, *out, kPalErrorDiffusion);
    EXPECT_EQ(out->data[0], 0);
    EXPECT_EQ(out->data[1], 0);
    EXPECT_EQ(out->data[4], 1);
    EXPECT_EQ(out->data[5], 0);
}

TEST(PalOpt, NarrowImagesAreNeverDithered) {
    Image img, plain, dithered;
    MakePicture(*img, 3, 40, 24);
    MakePalette({&*img}, 4);
    PalRemap(*img, *plain, kPalNoDither);
    for (const int mode : {kPalOrderedDither, kPalErrorDiffusion}) {
        PalRemap(*img, *dithered, mode);
        EXPECT_EQ(Pixels(*dithered), Pixels(*plain));
    }
    // An unknown mode leaves the target alone, once the image is large enough to be dithered.
    MakePicture(*img, 4, 4, 24);
    const uint8_t* before = dithered->data;
    PalRemap(*img, *dithered, 3);
    EXPECT_EQ(dithered->data, before);
    EXPECT_EQ(dithered->width, 3);
}

TEST(PalOpt, UncountedColoursTakeTheNearestEntry) {
    Image counted, other, out;
    const uint8_t px[6] = {0, 0, 0, 0, 0, 240};
    MakeImage(*counted, 2, 1, 24, px);
    MakePalette({&*counted}, 256);
    const uint8_t dark[3] = {0, 0, 190};  // red 190: nearer red 240 than black
    MakeImage(*other, 1, 1, 24, dark);
    PalRemap(*other, *out, kPalNoDither);
    EXPECT_EQ(out->data[0], 1);

    // An 8-bit source: each palette colour goes through the map.
    const uint8_t idx[4] = {0, 1, 2, 1};
    MakeImage(*other, 4, 1, 8, idx);
    const uint8_t pal[9] = {0, 0, 20, 0, 0, 200, 0, 0, 0};
    std::memcpy(other->pal, pal, 9);
    PalRemap(*other, *out, kPalErrorDiffusion);
    EXPECT_EQ(Pixels(*out), (std::vector<uint8_t>{0, 1, 0, 1}));
}

TEST(PalOpt, RemapIntoTheSourceAndAfterFailures) {
    Image img;
    MakePicture(*img, 30, 20, 32);
    MakePalette({&*img}, 64);
    Image copy;
    ImgCopy(*img, *copy);
    Image expected;
    PalRemap(*copy, *expected, kPalErrorDiffusion);
    MakePalette({&*img}, 64);
    const int32_t blocks = MemCount();
    PalRemap(*img, *img, kPalErrorDiffusion);
    EXPECT_EQ(MemCount(), blocks);
    EXPECT_EQ(img->bpp, 8);
    EXPECT_EQ(Pixels(*img), Pixels(*expected));

    // Without a work block nothing is mapped and the image stays as it was.
    PalDone();
    const uint8_t* held = img->data;
    EXPECT_EQ(Failure([&] { PalRemap(*copy, *img, kPalNoDither); }), "Memory manager fault.");
    EXPECT_EQ(img->data, held);
}

TEST(PalOpt, NearestEntry) {
    const uint8_t pal[12] = {10, 10, 10, 50, 50, 50, 50, 50, 50, 0, 0, 0};
    EXPECT_EQ(PalFindNearest(50, 50, 50, 4, pal), 1);
    EXPECT_EQ(PalFindNearest(0, 0, 0, 4, pal), 3);
    EXPECT_EQ(PalFindNearest(0, 0, 0, 0, pal), 0);
    EXPECT_EQ(PalFindNearest(0, 0, 0, 3, pal), 0);
}

TEST(PalOpt, FixedPaletteRemap) {
    Image img, out;
    MakePicture(*img, 50, 30, 24);
    std::array<uint8_t, 768> pal{};
    kiv_test::Noise noise(3);
    for (uint8_t& c : pal) c = static_cast<uint8_t>(noise.Next());
    Remap24ToFixedPal(*img, *out, pal.data(), 16);
    ASSERT_EQ(out->size, 1500);
    for (ptrdiff_t i = 0; i < 1500; ++i) {
        const uint8_t* p = img->data + 3 * i;
        ASSERT_EQ(out->data[i], RefNearest(p[2], p[1], p[0], 16, pal.data())) << i;
    }
    EXPECT_EQ(Palette(*out), std::vector<uint8_t>(pal.begin(), pal.end()));
}

// A host may convert an image to 8 bits from a callback of a running conversion.
TEST(PalOpt, ConvertingOneImageLeavesTheRunningPaletteAlone) {
    Image frame, other, out;
    MakePicture(*frame, 40, 30, 24, 1);
    MakePicture(*other, 35, 25, 24, 2);
    MakePalette({&*frame}, 256);
    const PalWork* block = PalGetWork();
    const std::vector<int> cells = Cells();
    const std::vector<uint8_t> pal(block->palette, block->palette + 768);
    const int32_t blocks = MemCount();
    ConvTo8bit(*other, *out, kPalErrorDiffusion);
    EXPECT_EQ(MemCount(), blocks + 1);
    EXPECT_EQ(PalGetWork(), block);
    EXPECT_EQ(Cells(), cells);
    EXPECT_EQ(std::vector<uint8_t>(block->palette, block->palette + 768), pal);

    // ConvTo8bit gives what the shared routines give for the image alone.
    Image expected;
    MakePalette({&*other}, 256);
    PalRemap(*other, *expected, kPalErrorDiffusion);
    EXPECT_EQ(Pixels(*out), Pixels(*expected));
    EXPECT_EQ(Palette(*out), Palette(*expected));
    PalDone();
}

TEST(PalOpt, OrderedDitherMatrix) {
    const uint8_t row0[12] = {0, 166, 93, 20, 69, 158, 28, 61, 251, 93, 162, 206};
    const uint8_t row1[8] = {121, 231, 146, 219, 190, 138, 210, 109};
    EXPECT_EQ(std::memcmp(kDitherMatrix[0], row0, 12), 0);
    EXPECT_EQ(std::memcmp(kDitherMatrix[1], row1, 8), 0);
    std::array<int, 256> count{};
    for (const auto& row : kDitherMatrix)
        for (const uint8_t v : row) ++count[v];
    for (int k = 0; k < 64; ++k) EXPECT_EQ(count[static_cast<size_t>(std::lround(k * 255.0 / 63))], 256) << k;
    for (int p = 1; p < 128; ++p) {
        bool rows = true, columns = true;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                rows = rows && kDitherMatrix[y][x] == kDitherMatrix[(y + p) % 128][x];
                columns = columns && kDitherMatrix[y][x] == kDitherMatrix[y][(x + p) % 128];
            }
        EXPECT_FALSE(rows || columns) << p;
    }
}

}  // namespace

// A dithering lookup that meets an empty cell stores the nearest entry of its own colour, which
// the cell's other colours then take: cells must fill in the order of the pixels. Greys on the
// entries 0 and 40, where the cell of 20 .. 23 holds both sides of the boundary (20 ties and
// takes 0, 21 takes 40).
TEST(PalOpt, CellsFillInTheOrderOfThePixels) {
    const struct {
        const char* name;
        int32_t mode, width;
        std::vector<uint8_t> rows;  // the first rows' greys; the rest of the image is 0
    } cases[] = {
        // The moved colour of pixel 1 (25 to 21) comes before the nearest entry of pixel 2 (20).
        {"ordered", kPalOrderedDither, 4, {0, 25, 20, 0}},
        // Row 1 reaches the cell (with 21) before the end of row 0 does (with 20).
        {"diffused", kPalErrorDiffusion, 200,
         [] {
             std::vector<uint8_t> g(400, 21);
             std::fill(g.begin(), g.begin() + 150, 0);
             std::fill(g.begin() + 150, g.begin() + 200, 20);
             return g;
         }()},
    };
    for (const auto& c : cases) {
        const int32_t h = 4;
        std::vector<uint8_t> px(size_t{3} * c.width * h, 0);
        for (size_t i = 0; i < c.rows.size(); ++i) std::memset(&px[3 * i], c.rows[i], 3);
        Image img, two, out;
        MakeImage(*img, c.width, h, 24, px.data());
        const uint8_t greys[6] = {0, 0, 0, 40, 40, 40};
        MakeImage(*two, 2, 1, 24, greys);
        MakePalette({&*two}, 256);
        RefPalette ref(*PalGetWork());
        const std::vector<uint8_t> expected = RefRemap(*img, ref, c.mode);
        PalRemap(*img, *out, c.mode);
        EXPECT_EQ(Pixels(*out), expected) << c.name;
        EXPECT_EQ(Cells(), ref.cells) << c.name;
    }
}

// An 8-bit image is mapped through its palette's colours; the entries that no pixel uses leave
// their cells empty, so that the images after it are mapped as if it had not been.
TEST(PalOpt, EightBitImagesFillOnlyTheCellsTheyUse) {
    Image img, two, out;
    const uint8_t greys[6] = {0, 0, 0, 40, 40, 40};
    MakeImage(*two, 2, 1, 24, greys);
    MakePalette({&*two}, 256);
    const std::vector<int> before = Cells();
    const uint8_t idx[16] = {};
    MakeImage(*img, 4, 4, 8, idx);
    std::fill(img->pal, img->pal + 768, uint8_t{100});  // unused entries, all in an empty cell
    img->pal[0] = img->pal[1] = img->pal[2] = 40;
    PalRemap(*img, *out, kPalErrorDiffusion);
    EXPECT_EQ(Pixels(*out), std::vector<uint8_t>(16, 1));
    EXPECT_EQ(Cells(), before);
}
