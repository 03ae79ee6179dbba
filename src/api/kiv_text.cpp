// Text sprite handles: font, colours, shadow or border, measuring and drawing one line.
#include <string_view>

#include "api/export_frame.h"
#include "api/handles.h"
#include "foundation/memory.h"
#include "media/depth.h"
#include "media/image.h"
#include "media/text.h"

using namespace kiv;

// The handle of the interface is the record's address.
struct KivText : TextRec {};

namespace {

// The style bits that a text record may hold; KivTextSetFont masks the host's value with them.
constexpr int32_t kStyleBits = kTextBold | kTextItalic | kTextUnderline | kTextStrikeout;
constexpr int32_t kNewHandleOffset = 2;

KivText* LiveText(KivText* text) { return Live(HandleKind::Text, text, kNoText); }

}  // namespace

extern "C" {

KIV_API KivText* KivTextAlloc(void) {
    return Exported("KivMain.KivTextAlloc", [] {
        return NewHandle<KivText>(HandleKind::Text, 5591, "KivMain.KivTextAlloc.paramP", [](KivText& text) {
            // The defaults have to come first, since the lines after it replace the mode and both
            // offsets.
            Text_SetDefaults(text);
            text.mode = TextMode::Plain;
            text.offsetX = kNewHandleOffset;
            text.offsetY = kNewHandleOffset;
        });
    });
}

// The lambda only moves the record into a local owner, whose destruction at the end of the lambda
// frees it. There is no separate release step as in KivSndFree.
KIV_API void KivTextFree(KivText* mText) {
    Exported(
        "KivMain.KivTextFree", [&] { const Owned<KivText> freed = TakeHandle(HandleKind::Text, mText, kNoText); },
        Ptr("mText", mText));
}

KIV_API void KivTextSetFont(KivText* mText, const char* fontName, int32_t height, int32_t style) {
    Exported(
        "KivMain.KivTextSetFont",
        [&] {
            KivText* text = LiveText(mText);
            if (text == nullptr || !Given(fontName)) return;
            // A longer name is cut to its first kTextMaxFace characters; a shorter one is taken
            // whole, as substr stops at the end of the text.
            text->face = std::string_view(fontName).substr(0, kTextMaxFace);
            text->height = height;
            // Bits outside the four known styles are dropped without refusing the call.
            text->style = style & kStyleBits;
        },
        Ptr("mText", mText), Text("fontName", fontName), Int("height", height), Int("style", style));
}

KIV_API void KivTextSetColor(KivText* mText, uint32_t foreColor, uint32_t shadowColor, uint32_t backColor,
                             KivBool transp) {
    Exported(
        "KivMain.KivTextSetColor",
        [&] {
            KivText* text = LiveText(mText);
            if (text == nullptr) return;
            text->textColour = foreColor;
            text->shadowColour = shadowColor;
            text->backColour = backColor;
            // Any nonzero KivBool counts as true.
            text->transparent = transp != 0;
        },
        Ptr("mText", mText), Color("foreColor", foreColor), Color("shadowColor", shadowColor),
        Color("backColor", backColor), Bool("transp", transp));
}

KIV_API void KivTextShadow(KivText* mText, int32_t shadowMode, int32_t Xoffset, int32_t Yoffset) {
    Exported(
        "KivMain.KivTextShadow",
        [&] {
            KivText* text = LiveText(mText);
            if (text == nullptr) return;
            // Tested before the cast so that mode only ever receives a value from this range. Any
            // other value keeps the former mode, but the offsets below are still set, so the host
            // can move a shadow without changing its kind.
            if (shadowMode >= KIV_TEXT_PLAIN && shadowMode <= KIV_TEXT_BORDER) {
                text->mode = static_cast<TextMode>(shadowMode);
            }
            text->offsetX = Xoffset;
            text->offsetY = Yoffset;
        },
        Ptr("mText", mText), Int("shadowMode", shadowMode), Int("Xoffset", Xoffset), Int("Yoffset", Yoffset));
}

KIV_API void KivTextGetExtents(KivText* mText, const char* textStr, int32_t* resX, int32_t* resY) {
    Exported(
        "KivMain.KivTextGetExtents",
        [&] {
            KivText* text = LiveText(mText);
            // Both outputs must be given, even if the host wants only one; otherwise neither is
            // written.
            if (text == nullptr || !Given(textStr) || !Given(resX) || !Given(resY)) return;
            Text_GetExtents(textStr, *text, *resX, *resY);
            // Traced here because the sizes exist only after measuring.
            TraceAfter(Int("resX", *resX));
            TraceAfter(Int("resY", *resY));
        },
        Ptr("mText", mText), Text("textStr", textStr));
}

KIV_API void KivTextOut(Qimg* mImg, KivText* mText, int32_t x, int32_t y, const char* textStr) {
    Exported(
        "KivMain.KivTextOut",
        [&] {
            Qimg* img = Live(HandleKind::Image, mImg, kNoImage);
            // The text is looked up only when the image is live, so a bad image is refused first
            // and the null test below covers both handles.
            KivText* text = img != nullptr ? LiveText(mText) : nullptr;
            if (text == nullptr || !Given(textStr)) return;
            // An image without pixels is made by the drawing itself.
            if (ImgIsAllocated(*img) && img->bpp != 24) ImgConvBpp(*img, *img, 24);
            // An image with pixels is 24 bits deep by now. It was converted in place, so the
            // host's own image stays that way: an 8-bit image comes back with 24 bits.
            Text_Write(*img, textStr, x, y, *text);
        },
        Img("mImg", mImg), Ptr("mText", mText), Int("x", x), Int("y", y), Text("textStr", textStr));
}

}  // extern "C"
