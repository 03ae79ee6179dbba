/*
 * Renders text into 8-bit images whose pixels are background, text or shadow indices, and places
 * them on other images. Text_MakeImage turns the font layer's monochrome bitmap into a sprite,
 * adds a shadow or border if the mode asks for one, and hands the result to the caller with its
 * palette. Text_Write does the same into a temporary image and then draws that, keyed on a
 * background colour when the text is transparent. The TextRec carries settings in and results out:
 * extents, finished size, and the background index and colour chosen for transparent text.
 */
#include "media/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "foundation/misc.h"
#include "media/depth.h"
#include "media/geometry.h"
#include "media/image.h"
#include "platform/font.h"

namespace kiv {
namespace {

// Limits the offsets, and with them how far a shadow can enlarge the image.
constexpr int32_t kMaxShadow = 1024;
// A border paints the sprite once per offset, so this limit keeps it to at most 17 x 17 passes.
constexpr int32_t kMaxBorder = 8;
constexpr uint32_t kColourStep = 0x40;

// Keeps the low byte only: 257 becomes 1.
uint8_t Index(int32_t index) { return static_cast<uint8_t>(index); }

void Text_SetPalEntry(uint8_t* pal, int32_t index, uint32_t colour) {
    if (index < 0 || index > 255) return;
    int32_t r = 0, g = 0, b = 0;
    SplitRGB(colour, r, g, b);
    // Entries are three bytes with blue first, so index 2 occupies bytes 6 to 8.
    uint8_t* entry = pal + 3 * std::ptrdiff_t{index};
    entry[0] = static_cast<uint8_t>(b);
    entry[1] = static_cast<uint8_t>(g);
    entry[2] = static_cast<uint8_t>(r);
}

void Text_SetPalette(Qimg& img, const TextRec& rec) {
    // Where indices coincide the later entry wins: text over background, and shadow over both.
    Text_SetPalEntry(img.pal, rec.backIndex, rec.backColour);
    Text_SetPalEntry(img.pal, rec.textIndex, rec.textColour);
    Text_SetPalEntry(img.pal, rec.shadowIndex, rec.shadowColour);
}

// The 8-bit sprite of a monochrome bitmap: set bits become the text index, clear ones the
// background index.
void CreateTextImg(Qimg& img, const TextBitmap& bitmap, const TextRec& rec) {
    _imgalloc_(img, bitmap.width, bitmap.height, 8, 2, "textgen.CreateTextImg.img");
    for (int32_t y = 0; y < bitmap.height; ++y) {
        const uint8_t* bits = bitmap.bits.data() + static_cast<size_t>(y) * bitmap.stride;
        uint8_t* out = ImgRow(img, y).data();
        for (int32_t x = 0; x < bitmap.width; ++x) {
            // The leftmost pixel is the highest bit of its byte: pixel 10 is tested in byte 1 with
            // mask 0x20.
            out[x] = Index((bits[x / 8] & (0x80 >> (x % 8))) != 0 ? rec.textIndex : rec.backIndex);
        }
    }
    Text_SetPalette(img, rec);
}

FontRequest FontOf(const TextRec& rec) {
    FontRequest font;
    font.face = rec.face.substr(0, kTextMaxFace);
    font.height = rec.height;
    font.bold = (rec.style & kTextBold) != 0;
    font.italic = (rec.style & kTextItalic) != 0;
    font.underline = (rec.style & kTextUnderline) != 0;
    font.strikeout = (rec.style & kTextStrikeout) != 0;
    font.charset = rec.charset;
    return font;
}

// Renders the plain sprite; the extent goes into the record. A text that does not render leaves
// img as it was.
void Text_MakeSprite(Qimg& img, std::string_view text, TextRec& rec) {
    if (text.empty()) return;
    TextBitmap bitmap;
    const bool rendered = RenderText(FontOf(rec), text, bitmap);
    // Stored even when nothing was rendered, so the record reflects the latest attempt.
    rec.extentX = bitmap.extentX;
    rec.extentY = bitmap.extentY;
    if (rendered && bitmap.width > 0 && bitmap.height > 0) CreateTextImg(img, bitmap, rec);
}

// Where a source pixel placed at (x, y) equals key, the destination pixel becomes value; both
// images 8-bit.
void Text_PaintKey(Qimg& dest, const Qimg& src, int32_t x, int32_t y, uint8_t key, uint8_t value) {
    if (dest.bpp != 8 || src.bpp != 8) return;
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    // The sum is formed in 64 bits, so a large x cannot overflow. A 10-pixel source at x -3 paints
    // columns 0 to 6 from its own columns 3 to 9, if dest is wide enough.
    const auto right = static_cast<int32_t>(std::min<int64_t>(dest.width, int64_t{x} + src.width));
    const auto bottom = static_cast<int32_t>(std::min<int64_t>(dest.height, int64_t{y} + src.height));
    for (int32_t row = top; row < bottom; ++row) {
        const uint8_t* in = ImgRow(src, row - y).data();
        uint8_t* out = ImgRow(dest, row).data();
        for (int32_t column = left; column < right; ++column) {
            if (in[column - x] == key) out[column] = value;
        }
    }
}

void Background(Qimg& dest, int32_t width, int32_t height, const TextRec& rec, const char* name) {
    _imgalloc_(dest, width, height, 8, 3, name);
    std::memset(dest.data, Index(rec.backIndex), static_cast<size_t>(dest.size));
}

void _Text_AddShadow(Qimg& dest, const Qimg& sprite, const TextRec& rec) {
    const int32_t ox = std::clamp(rec.offsetX, -kMaxShadow, kMaxShadow);
    const int32_t oy = std::clamp(rec.offsetY, -kMaxShadow, kMaxShadow);
    Background(dest, sprite.width + std::abs(ox), sprite.height + std::abs(oy), rec, "textgen._Text_AddShadow.imgDest");
    // Shadow and text move apart by the offset, whichever its sign. An offset of 3 puts the shadow
    // at column 3 and the text at 0; an offset of -3 swaps them. The shadow is painted first, so
    // that the text covers it where they overlap.
    Text_PaintKey(dest, sprite, std::max(ox, 0), std::max(oy, 0), Index(rec.textIndex), Index(rec.shadowIndex));
    ImgSprite(sprite, dest, std::max(-ox, 0), std::max(-oy, 0), Index(rec.backIndex));
}

void _Text_AddBorder(Qimg& dest, const Qimg& sprite, const TextRec& rec) {
    // Clamped before the absolute value is taken, since the lowest 32-bit integer has no positive
    // counterpart.
    const int32_t bx = std::min(std::abs(std::clamp(rec.offsetX, -kMaxShadow, kMaxShadow)), kMaxBorder);
    const int32_t by = std::min(std::abs(std::clamp(rec.offsetY, -kMaxShadow, kMaxShadow)), kMaxBorder);
    Background(dest, sprite.width + 2 * bx, sprite.height + 2 * by, rec, "textgen._Text_AddBorder.imgDest");
    // Stamping the text shape at every offset thickens it on all sides: an offset of 1 each way
    // takes 9 passes and leaves a rim one pixel wide once the text is drawn in the middle.
    for (int32_t dy = 0; dy <= 2 * by; ++dy)
        for (int32_t dx = 0; dx <= 2 * bx; ++dx)
            Text_PaintKey(dest, sprite, dx, dy, Index(rec.textIndex), Index(rec.shadowIndex));
    ImgSprite(sprite, dest, bx, by, Index(rec.backIndex));
}

}  // namespace

void Text_SetDefaults(TextRec& rec) {
    rec.face = "Arial";
    rec.height = 16;
    rec.style = 0;
    rec.charset = 0;
    rec.offsetX = 1;
    rec.offsetY = 1;
    rec.backIndex = 0;
    rec.textIndex = 1;
    rec.shadowIndex = 2;
    rec.mode = TextMode::Plain;
    rec.backColour = 0xFFFFFF;
    rec.textColour = 0x000000;
    rec.shadowColour = 0x808080;
    // While this is set, Text_MakeImage picks the background index itself and overrides the one
    // above.
    rec.transparent = true;
    rec.finishedWidth = rec.finishedHeight = 0;
    rec.extentX = rec.extentY = 0;
}

void Text_MakeImage(Qimg& img, std::string_view text, TextRec& rec) {
    rec.finishedWidth = rec.finishedHeight = 0;
    if (text.empty()) return;
    if (rec.transparent) {
        // Takes the lowest index that neither text nor shadow uses, which is at most 2: text 0 and
        // shadow 1 give 2. Otherwise the keyed drawing would drop text or shadow pixels as
        // background.
        int32_t index = 0;
        while (index == rec.textIndex || index == rec.shadowIndex) ++index;
        rec.backIndex = index;
    }
    Image sprite, framed;
    Text_MakeSprite(*sprite, text, rec);
    // Nothing was rendered: img stays as it was and the finished size stays 0.
    if (!ImgIsAllocated(*sprite)) return;
    if (rec.mode == TextMode::Shadow) {
        _Text_AddShadow(*framed, *sprite, rec);
    } else if (rec.mode == TextMode::Border) {
        _Text_AddBorder(*framed, *sprite, rec);
    } else {
        framed = std::move(sprite);
    }
    rec.finishedWidth = framed->width;
    rec.finishedHeight = framed->height;
    ImgFree(img);
    img = *framed;
    // The pixel data now belongs to img; zeroing framed keeps its destructor from freeing it.
    ImgZero(*framed);
    // Needed after a shadow or border, whose new image received indices but no palette from these
    // routines.
    Text_SetPalette(img, rec);
}

void Text_Write(Qimg& img, std::string_view text, int32_t x, int32_t y, TextRec& rec) {
    Image temp;
    Text_MakeImage(*temp, text, rec);
    // Empty text and text that did not render end here, before img is touched.
    if (temp->width == 0 || temp->height == 0) return;
    uint32_t key = 0;
    if (rec.transparent) {
        // Looks for a background colour that differs from text and shadow, as pixels are told
        // apart by colour after the conversion to 24 bits. Two steps are enough: text 0x000000 and
        // shadow 0x000040 give 0x000080. The choice stays in the caller's record.
        rec.backColour = 0;
        while (rec.backColour == rec.textColour || rec.backColour == rec.shadowColour) rec.backColour += kColourStep;
        // Must precede the conversion, which replaces indices by their palette colours; only then
        // do the background pixels carry the key.
        Text_SetPalette(*temp, rec);
        ImgConvBpp(*temp, *temp, 24);
        key = SwapRB(rec.backColour);  // the colour as a 24-bit pixel: blue in the low byte
    }
    // A destination without pixels becomes a zeroed image of the text's size, at 24 bits for
    // transparent text.
    if (img.data == nullptr) {
        _imgalloc_(img, temp->width, temp->height, temp->bpp, 4, "textgen.Text_Write.img");
        std::memset(img.data, 0, static_cast<size_t>(img.size));
    }
    if (rec.transparent) {
        ImgSprite(*temp, img, x, y, key);
    } else {
        ImgInsert(*temp, img, x, y);
    }
}

void Text_GetExtents(std::string_view text, TextRec& rec, int32_t& cx, int32_t& cy) {
    // Measuring renders nothing.
    if (!text.empty()) MeasureText(FontOf(rec), text, rec.extentX, rec.extentY);
    cx = rec.extentX;
    cy = rec.extentY;
}

}  // namespace kiv
