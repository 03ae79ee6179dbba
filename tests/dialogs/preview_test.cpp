#include <gtest/gtest.h>
// After the test framework's headers: X11 defines None.
#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>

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

// What the control paints, read back from the window: an 8-bit image through its palette, and its
// background colour where it has no image.
TEST(DisplayControl, PaintsThroughThePaletteOrItsColour) {
    ASSERT_TRUE(OpenDisplay()) << "the dialog tests run on a display (scripts/test starts one)";
    Fl_Window window(40, 20);
    TDisplayControl* left = Display_Create_VCL(window, 0, 0, 20, 20);
    TDisplayControl* right = Display_Create_VCL(window, 20, 0, 20, 20);
    window.end();
    Image img = Picture(20, 20, 8);
    std::fill_n((*img).data, 400, uint8_t{5});
    (*img).pal[15] = 10;  // entry 5: blue, green, red
    (*img).pal[16] = 20;
    (*img).pal[17] = 200;
    Display_ShowImg(left, *img);
    Display_SetColor(right, 0x00402010);  // red 0x10, green 0x20, blue 0x40
    window.show();
    while (!window.shown() || window.damage() != 0) Fl::wait(0.05);
    Fl::flush();
    window.make_current();
    uchar* pixels = fl_read_image(nullptr, 0, 0, 40, 20);
    ASSERT_NE(pixels, nullptr);
    const uchar* l = pixels + (10 * 40 + 5) * 3;
    const uchar* r = pixels + (10 * 40 + 30) * 3;
    EXPECT_EQ((std::array<int, 3>{l[0], l[1], l[2]}), (std::array<int, 3>{200, 20, 10}));
    EXPECT_EQ((std::array<int, 3>{r[0], r[1], r[2]}), (std::array<int, 3>{0x10, 0x20, 0x40}));
    delete[] pixels;
    window.hide();
}
