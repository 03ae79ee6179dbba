/*
 * Holds the small helpers for rounding, text, layout, drawing and folders to worked values, often
 * from a table of inputs and results. The cases lean towards the edges, such as ties, empty input,
 * values out of range and sizes that would round to nothing. CalcBoxResize is also run once inside
 * a frame, because it raises an error for a box without width.
 */
#include "foundation/misc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "foundation/errors.h"

namespace {

using namespace kiv;

TEST(Misc, RoundEx) {
    EXPECT_DOUBLE_EQ(RoundEx(2, 0.29), 0.29);
    EXPECT_DOUBLE_EQ(RoundEx(2, 0.5714), 0.57);
    EXPECT_DOUBLE_EQ(RoundEx(2, 0.5789), 0.58);
    // A negative number of digits acts like none; rounding to thousands would have given 0.
    EXPECT_DOUBLE_EQ(RoundEx(-3, 2.6), 3.0);
}

TEST(Misc, SecToStr) {
    // Fractions of a second are cut and not rounded where they are not shown: 59.9 gives 00:00:59.
    // Hours may take more than two digits, as 360000 / 3600 = 100.
    const struct {
        int32_t flags;
        double seconds;
        const char* text;
    } cases[] = {
        {23, 3725.5, "01:02:05"}, {23, 0, "00:00:00"},       {0, 0, ""},      {0, 65.25, "01:05.250"},
        {0, 0.5, "0.500"},        {8, 0, "0.000"},           {4, 0, "00"},    {16, 0.5, ""},
        {23, 59.9, "00:00:59"},   {23, 360000, "100:00:00"}, {2, 5, "00:05"},
    };
    for (const auto& c : cases) EXPECT_EQ(SecToStr(c.flags, c.seconds), c.text) << c.flags << " " << c.seconds;
    EXPECT_EQ(SecToStr(23, 1e30), SecToStr(23, 9.2e18)) << "a time beyond the integers is the largest one";
}

TEST(Misc, Rounding) {
    // The two functions take their arguments in opposite order: DivNearestF has the step first,
    // DivNearest the value. Both bring 62 to 60, as 62 / 5 = 12.4 rounds to 12 steps.
    EXPECT_EQ(DivNearestF(5, 62), 60);
    EXPECT_EQ(DivNearestF(5, 1), 5);
    EXPECT_EQ(DivNearestF(1, std::nan("")), 1);
    EXPECT_EQ(DivNearest(62, 5), 60);
    // The result is at least one step: 1 / 16 would round to 0 but gives 16. A tie goes up, so 24,
    // one and a half steps, gives 32.
    EXPECT_EQ(DivNearest(1, 16), 16);
    EXPECT_EQ(DivNearest(23, 16), 16);
    EXPECT_EQ(DivNearest(24, 16), 32);
    EXPECT_EQ(ClampInt(5, 10, 0), 10) << "lo wins";
    // One past the end lands on the other end.
    EXPECT_EQ(WrapAround(50, 0, 49), 0);
    EXPECT_EQ(WrapAround(-1, 0, 49), 49);
    EXPECT_TRUE(SameFloat(1.0, 1.0001));
    EXPECT_FALSE(SameFloat(1.0, 1.0002));
    EXPECT_EQ(FloatToText(6, 2, 3.14159), "  3.14");
    EXPECT_EQ(SwapRB(0x00112233U), 0x00332211U);
}

TEST(Misc, GetNextBlock) {
    // An empty piece between two separators is kept, but a separator at the end adds none.
    const struct {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"*.bmp;*.tga", {"*.bmp", "*.tga"}},
        {"a;;b", {"a", "", "b"}},
        {"a;", {"a"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> pieces;
        std::string piece;
        // Positions count from 1. The call moves the position on, so the same variable must be
        // handed back until it returns false.
        int32_t position = 1;
        while (GetNextBlock(c.text, ";", piece, position)) pieces.push_back(piece);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

TEST(Misc, CalcBoxResize) {
    // 640x480 is halved to 320x240 and centred by (320 - 240) / 2 = 40. A smaller image keeps its
    // size unless force is set. 5000x1 would shrink to a height of 0.02, so it is held at 1, and a
    // source without width fills the box.
    const struct {
        int32_t w, h, boxW, boxH;
        bool force;
        BoxFit fit;
    } cases[] = {
        {640, 480, 320, 320, false, {0, 40, 320, 240}}, {100, 50, 320, 240, false, {110, 95, 100, 50}},
        {100, 50, 320, 240, true, {0, 40, 320, 160}},   {0, 50, 320, 240, false, {0, 0, 320, 240}},
        {5000, 1, 100, 100, false, {0, 49, 100, 1}},
    };
    for (const auto& c : cases) {
        const BoxFit fit = CalcBoxResize(c.w, c.h, c.boxW, c.boxH, c.force);
        EXPECT_EQ(fit.offX, c.fit.offX);
        EXPECT_EQ(fit.offY, c.fit.offY);
        EXPECT_EQ(fit.outW, c.fit.outW);
        EXPECT_EQ(fit.outH, c.fit.outH);
    }
    const ExportBase base;
    bool failed = false;
    try {
        Monitored("Test.Box", [] { CalcBoxResize(10, 10, 0, 5, false); });
    } catch (const EMon&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(GetErrorText(), "Out of range.");
}

TEST(Misc, FillColorStopsAtTheEndOfTheImage) {
    std::vector<uint8_t> pixels(4 * 3 * 3, 0xEE);
    Qimg img{};
    img.data = pixels.data();
    img.width = 4;
    img.height = 3;
    img.bpp = 24;
    img.bypp = 3;
    // The image has 12 pixels, so of the 100 asked only pixels 10 and 11 are written, bytes 30 to
    // 35. The highest of the three colour bytes goes first.
    FillColor(img, 10, 100, 0x00112233U);
    EXPECT_EQ(pixels[29], 0xEE);
    EXPECT_EQ(pixels[30], 0x11);
    EXPECT_EQ(pixels[31], 0x22);
    EXPECT_EQ(pixels[32], 0x33);
    EXPECT_EQ(pixels[35], 0x33);
    FillColor(img, -2, 3, 0);  // only the first pixel lies inside
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(pixels[3], 0xEE);
}

TEST(Misc, Folders) {
    EXPECT_EQ(AddBS("/tmp"), "/tmp/");
    EXPECT_EQ(AddBS("/tmp/"), "/tmp/");
    // An empty name stays empty; a slash would turn it into the root folder.
    EXPECT_EQ(AddBS(""), "");
    EXPECT_EQ(GetAppDir().back(), '/');
    EXPECT_TRUE(std::filesystem::exists(GetAppDir() + "foundation_test"));
    EXPECT_TRUE(std::filesystem::is_directory(GetTempFolder()));
}

TEST(Misc, TimerMeasuresFromItsStart) {
    TimerRec timer;
    TimerStart(timer);
    EXPECT_LT(TimerElapsed(timer), 0.5);
    EXPECT_EQ(timer.hours, 0);
}

}  // namespace
