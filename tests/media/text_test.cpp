#include "media/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "media/image.h"

namespace {

using namespace kiv;
using Bytes = std::vector<uint8_t>;

TextRec Defaults() {
    TextRec rec;
    Text_SetDefaults(rec);
    return rec;
}

// The sprite's pixels, and how many are text.
struct Sprite {
    int32_t width = 0, height = 0;
    Bytes pixels;
    int Count(uint8_t index) const { return int(std::count(pixels.begin(), pixels.end(), index)); }
    bool RowIsText(int y, int from, int to) const {
        for (int x = from; x < to; ++x)
            if (pixels[size_t(y) * width + x] != 1) return false;
        return true;
    }
};

Sprite Render(const std::string& text, TextRec rec) {
    Image img;
    Text_MakeImage(*img, text, rec);
    Sprite s{img->width, img->height, {}};
    if (img->data != nullptr) s.pixels.assign(img->data, img->data + img->size);
    return s;
}

TextRec With(int32_t style, const std::string& face = "Arial", int32_t height = 16) {
    TextRec rec = Defaults();
    rec.style = style;
    rec.face = face;
    rec.height = height;
    return rec;
}

TEST(Text, DefaultsRenderBlackOnWhiteAtTheCellHeight) {
    TextRec rec = Defaults();
    Image img;
    Text_MakeImage(*img, "Hello", rec);
    EXPECT_EQ(img->bpp, 8);
    EXPECT_EQ(img->height, 16);
    EXPECT_EQ(rec.extentY, 16);
    EXPECT_GT(rec.extentX, 20);
    EXPECT_EQ(img->width % 32, 0);
    EXPECT_EQ(img->width, (rec.extentX + 31) / 32 * 32);
    EXPECT_EQ(rec.finishedWidth, img->width);
    EXPECT_EQ(img->pal[0], 255);   // background white
    EXPECT_EQ(img->pal[3], 0);     // text black
    EXPECT_EQ(img->pal[6], 0x80);  // shadow grey
    int32_t cx = 0, cy = 0;
    Text_GetExtents("Hello", rec, cx, cy);
    EXPECT_EQ(cx, rec.extentX);
    EXPECT_EQ(cy, 16);
    // An empty text measures nothing new.
    Text_GetExtents("", rec, cx, cy);
    EXPECT_EQ(cy, 16);
}

TEST(Text, FacesAndHeights) {
    const Sprite arial = Render("Sample", With(0));
    EXPECT_GT(arial.Count(1), 50);
    EXPECT_EQ(arial.pixels, Render("Sample", With(0, "Liberation Sans")).pixels);
    EXPECT_EQ(arial.pixels, Render("Sample", With(0, "No Such Face At All")).pixels);
    EXPECT_NE(arial.pixels, Render("Sample", With(0, "Liberation Serif")).pixels);
    // A negative height is the characters' own: the cell is taller.
    TextRec character = With(0, "Arial", -16);
    const Sprite tall = Render("Sample", character);
    EXPECT_GT(tall.height, 16);
    EXPECT_GT(tall.Count(1), arial.Count(1));
    // Heights beyond what can be rendered give no sprite.
    for (int32_t height : {100000, -2000000000, 2000000000}) {
        TextRec huge = With(0, "Arial", height);
        EXPECT_EQ(Render("Sample", huge).width, 0);
        EXPECT_EQ(huge.finishedWidth, 0);
    }
}

TEST(Text, EveryStyleShows) {
    const Sprite plain = Render("Styled", With(0));
    const Sprite bold = Render("Styled", With(kTextBold));
    EXPECT_GT(bold.Count(1), plain.Count(1) * 5 / 4);
    const Sprite italic = Render("Styled", With(kTextItalic));
    EXPECT_NE(italic.pixels, plain.pixels);
    // Underline and strikeout: a solid line across the text, below the baseline and in the middle.
    TextRec measured = With(0);
    int32_t cx = 0, cy = 0;
    Text_GetExtents("Styled", measured, cx, cy);
    const auto solidRows = [&](const Sprite& s) {
        std::vector<int> rows;
        for (int y = 0; y < s.height; ++y)
            if (s.RowIsText(y, 0, cx)) rows.push_back(y);
        return rows;
    };
    EXPECT_TRUE(solidRows(plain).empty());
    const std::vector<int> under = solidRows(Render("Styled", With(kTextUnderline)));
    const std::vector<int> strike = solidRows(Render("Styled", With(kTextStrikeout)));
    ASSERT_FALSE(under.empty());
    ASSERT_FALSE(strike.empty());
    EXPECT_GE(under.front(), 12);
    EXPECT_GE(strike.front(), 5);
    EXPECT_LE(strike.back(), 11);
}

TEST(Text, CharacterSetZeroIsWindows1252) {
    TextRec western = With(0), central = With(0), cyrillic = With(0);
    central.charset = 238;   // Windows-1250: 0x80 is the euro sign too
    cyrillic.charset = 204;  // Windows-1251: 0x80 is a Cyrillic letter
    const Sprite euro = Render("\x80", western);
    EXPECT_EQ(euro.pixels, Render("\x80", central).pixels);
    EXPECT_NE(euro.pixels, Render("\x80", cyrillic).pixels);
    // e acute is not e.
    EXPECT_NE(Render("\xE9", western).pixels, Render("e", western).pixels);
}

TEST(Text, ShadowAndBorderSizes) {
    const Sprite plain = Render("Shade", With(0));
    TextRec shadow = With(0);
    shadow.mode = TextMode::Shadow;
    shadow.offsetX = 3;
    shadow.offsetY = -2;
    const Sprite shaded = Render("Shade", shadow);
    EXPECT_EQ(shaded.width, plain.width + 3);
    EXPECT_EQ(shaded.height, plain.height + 2);
    // The text moves down by 2 and stays whole; the shadow lies right of it and above.
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x)
            if (plain.pixels[size_t(y) * plain.width + x] == 1) {
                ASSERT_EQ(shaded.pixels[size_t(y + 2) * shaded.width + x], 1);
                const uint8_t under = shaded.pixels[size_t(y) * shaded.width + x + 3];
                ASSERT_TRUE(under == 1 || under == 2);
            }
    EXPECT_EQ(shaded.Count(1), plain.Count(1));
    for (int y = 0; y < shaded.height; ++y)
        for (int x = 0; x < 3; ++x) ASSERT_NE(shaded.pixels[size_t(y) * shaded.width + x], 2);

    for (const auto& [offset, side] : {std::pair{20, 8}, {-3, 3}}) {
        TextRec border = With(0);
        border.mode = TextMode::Border;
        border.offsetX = border.offsetY = offset;
        const Sprite framed = Render("Shade", border);
        EXPECT_EQ(framed.width, plain.width + 2 * side);
        EXPECT_EQ(framed.height, plain.height + 2 * side);
        EXPECT_EQ(framed.Count(1), plain.Count(1));  // the letters stay whole on top of the border
        EXPECT_GT(framed.Count(2), plain.Count(1));
    }
}

TEST(Text, WritingTransparentLeavesThePixelsAround) {
    Image canvas;
    _imgalloc_(*canvas, 100, 30, 24, 1, "Test.canvas");
    std::memset(canvas->data, 0x99, size_t(canvas->size));
    TextRec rec = Defaults();
    Text_Write(*canvas, "Hi there", 5, 4, rec);
    EXPECT_EQ(rec.backColour, 0x40u);  // black text: the key colour moved off black
    int black = 0, other = 0;
    for (int i = 0; i < canvas->size; i += 3) {
        const uint8_t* p = canvas->data + i;
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
            ++black;
        } else if (p[0] != 0x99 || p[1] != 0x99 || p[2] != 0x99) {
            ++other;
        }
    }
    EXPECT_GT(black, 40);
    EXPECT_EQ(other, 0);
    // Opaque: the whole sprite, background included, clipped at negative positions.
    TextRec opaque = Defaults();
    opaque.transparent = false;
    Text_Write(*canvas, "Hi there", -7, -5, opaque);
    EXPECT_EQ(canvas->data[3 * (9 * 100 + 45)], 0xFF);  // background, beyond the letters
    EXPECT_EQ(canvas->data[3 * (11 * 100 + 5)], 0x99);  // below the sprite
    EXPECT_EQ(canvas->bpp, 24);
}

TEST(Text, EmptyTextChangesNothing) {
    Image canvas;
    _imgalloc_(*canvas, 8, 8, 24, 1, "Test.canvas");
    std::memset(canvas->data, 7, size_t(canvas->size));
    TextRec rec = Defaults();
    Text_Write(*canvas, "", 0, 0, rec);
    EXPECT_EQ(rec.backColour, 0xFFFFFFu);
    for (int i = 0; i < canvas->size; ++i) ASSERT_EQ(canvas->data[i], 7);
    // An image without pixels is made as large as the text.
    Image fresh;
    Text_Write(*fresh, "New", 0, 0, rec);
    EXPECT_EQ(fresh->height, 16);
    EXPECT_EQ(fresh->width, rec.finishedWidth);
}

}  // namespace
