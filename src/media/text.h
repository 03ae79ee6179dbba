// Text sprites: a line of text rendered into an 8-bit image with a three-colour palette
// (background, text, shadow or border), optionally with a drop shadow or a border around the
// letters, and put onto an image opaque or with its background left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kiv.h"

namespace kiv {

inline constexpr int32_t kTextBold = 1;
inline constexpr int32_t kTextItalic = 2;
inline constexpr int32_t kTextUnderline = 4;
inline constexpr int32_t kTextStrikeout = 8;

inline constexpr size_t kTextMaxFace = 64;

enum class TextMode : int32_t { Plain = 0, Shadow = 1, Border = 2 };

// The parameters of a text sprite. Rendering writes back the extent and the finished size, the
// background index when the background is transparent, and the background colour when
// transparent text is written onto an image.
struct TextRec {
    std::string face;     // up to kTextMaxFace characters
    int32_t height = 0;   // above 0 the character cell's height, below 0 the characters' height
    int32_t style = 0;    // kTextBold, kTextItalic, kTextUnderline, kTextStrikeout
    int32_t charset = 0;  // a Windows character set: 0 Western (Windows-1252)
    int32_t offsetX = 0;  // of the shadow, or the border's width
    int32_t offsetY = 0;  // of the shadow, or the border's height
    int32_t backIndex = 0, textIndex = 0, shadowIndex = 0;  // palette indices of the sprite
    TextMode mode = TextMode::Plain;
    uint32_t backColour = 0, textColour = 0, shadowColour = 0;  // 0x00BBGGRR
    bool transparent = false;
    int32_t finishedWidth = 0, finishedHeight = 0;  // of the last finished image
    int32_t extentX = 0, extentY = 0;               // of the last rendered text
};

// Black "Arial" of cell height 16 on a transparent white background, plain, offsets 1 and 1,
// indices 0, 1, 2, shadow grey.
void Text_SetDefaults(TextRec& rec);
// Draws text onto a 24-bit img with its top-left corner at (x, y), clipped to img. An img
// without pixels is first made as large as the text, black.
void Text_Write(Qimg& img, std::string_view text, int32_t x, int32_t y, TextRec& rec);
// The extent of text in pixels without shadow or border; for an empty text that of the text
// measured before.
void Text_GetExtents(std::string_view text, TextRec& rec, int32_t& cx, int32_t& cy);
// img becomes the finished 8-bit sprite of text, with its shadow or border; empty for an empty
// text or one that cannot be rendered.
void Text_MakeImage(Qimg& img, std::string_view text, TextRec& rec);

}  // namespace kiv
