#include <gtest/gtest.h>
// After the test framework's headers: X11 defines None.
#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>
#include <vector>

#include "dialogs/preview.h"
#include "foundation/errors.h"
#include "media/image.h"
#include "platform/message_box.h"

using namespace kiv;

namespace {

struct Case {
    int32_t width, height;
    int x, y, w, h;  // where the picture lands, relative to the panel
};

Image Picture(int32_t width, int32_t height, int32_t bpp = 24) {
    Image img;
    _imgalloc_(*img, width, height, bpp, 1, "preview_test.Picture");
    return img;
}

}  // namespace

// A panel away from the window's corner shows that bounds are taken relative to the panel.
TEST(Preview, FitsAndCentresWithinTheMargin) {
    const Case cases[] = {
        {100, 50, 100, 75, 100, 50},   // fits: kept, centred
        {640, 480, 30, 10, 240, 180},  // too large: reduced to the box's height
        {280, 180, 10, 10, 280, 180},  // exactly the box
    };
    for (const Case& c : cases) {
        Fl_Group panel(40, 20, 300, 200);
        panel.end();
        QPreview preview;
        Preview_Init(preview, panel, 10);
        Image img = Picture(c.width, c.height);
        Preview_Show(preview, *img);
        ASSERT_TRUE(NoError());
        const TDisplayControl& shown = *preview.display;
        EXPECT_EQ(shown.x() - panel.x(), c.x) << c.width;
        EXPECT_EQ(shown.y() - panel.y(), c.y) << c.width;
        EXPECT_EQ(shown.w(), c.w);
        EXPECT_EQ(shown.h(), c.h);
        EXPECT_EQ(shown.image().width, c.w);
        EXPECT_EQ(shown.image().height, c.h);
        Preview_Done(preview);
        EXPECT_EQ(panel.children(), 0);
    }
}

TEST(Preview, AnEmptyImageLeavesTheDisplayAsItWas) {
    Fl_Group panel(0, 0, 300, 200);
    panel.end();
    QPreview preview;
    Preview_Init(preview, panel, 10);
    Image img = Picture(100, 50);
    Preview_Show(preview, *img);
    Qimg empty{};
    empty.height = 10;
    Preview_Show(preview, empty);
    EXPECT_EQ(preview.display->w(), 100);
    EXPECT_EQ(preview.display->image().width, 100);
    EXPECT_FALSE(IsImgValid(empty));
    Preview_Done(preview);
}

TEST(Preview, TheDisplayOwnsItsCopy) {
    Fl_Group panel(0, 0, 300, 200);
    panel.end();
    QPreview preview;
    Preview_Init(preview, panel, 1);
    {
        Image img = Picture(20, 10);
        (*img).data[0] = 77;
        Preview_Show(preview, *img);
    }
    ASSERT_TRUE(IsImgValid(preview.display->image()));
    EXPECT_EQ(preview.display->image().data[0], 77);
    Preview_Done(preview);
}

// What the control paints, read back from the window: an image of every depth in its colour (an
// 8-bit one through its palette), and the background colour where it has no image.
TEST(DisplayControl, PaintsEveryDepthAndItsColour) {
    ASSERT_TRUE(OpenDisplay()) << "the dialog tests run on a display (scripts/test starts one)";
    struct Painted {
        int32_t bpp;
        std::vector<uint8_t> pixel;  // red 200, green 24, blue 8 in the depth's layout
    };
    const std::vector<Painted> depths = {{8, {5}},
                                         {15, {0x61, 0x64}},  // 11001 00011 00001
                                         {16, {0xC1, 0xC8}},  // 11001 000110 00001
                                         {24, {8, 24, 200}},
                                         {32, {8, 24, 200, 255}}};
    constexpr int kSide = 20;
    const int count = static_cast<int>(depths.size());
    Fl_Window window((count + 1) * kSide, kSide);
    std::vector<Image> images;
    for (int i = 0; i < count; ++i) {
        const Painted& d = depths[static_cast<size_t>(i)];
        Image img = Picture(kSide, kSide, d.bpp);
        for (size_t p = 0; p < static_cast<size_t>(kSide * kSide); ++p)
            std::copy(d.pixel.begin(), d.pixel.end(), (*img).data + p * d.pixel.size());
        (*img).pal[15] = 8;  // entry 5: blue, green, red
        (*img).pal[16] = 24;
        (*img).pal[17] = 200;
        Display_ShowImg(Display_Create_VCL(window, i * kSide, 0, kSide, kSide), *img);
    }
    Display_SetColor(Display_Create_VCL(window, count * kSide, 0, kSide, kSide), 0x00402010);
    window.end();
    window.show();
    while (!window.shown() || window.damage() != 0) Fl::wait(0.05);
    Fl::flush();
    window.make_current();
    uchar* pixels = fl_read_image(nullptr, 0, 0, window.w(), kSide);
    ASSERT_NE(pixels, nullptr);
    const auto at = [&](int control) {
        const uchar* p = pixels + (10 * window.w() + control * kSide + 5) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(at(i), (std::array<int, 3>{200, 24, 8})) << depths[static_cast<size_t>(i)].bpp << " bits";
    EXPECT_EQ(at(count), (std::array<int, 3>{0x10, 0x20, 0x40})) << "the background colour";
    delete[] pixels;
    window.hide();
}
