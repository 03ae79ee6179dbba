#include <FL/Fl_Group.H>
#include <gtest/gtest.h>

#include "dialogs/preview.h"
#include "foundation/errors.h"
#include "media/image.h"

using namespace kiv;

namespace {

struct Case {
    int32_t width, height;
    int x, y, w, h;  // where the picture lands, relative to the panel
};

Image Picture(int32_t width, int32_t height) {
    Image img;
    _imgalloc_(*img, width, height, 24, 1, "preview_test.Picture");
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
