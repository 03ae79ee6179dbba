// What stands in for fonts and text output: a line of text rendered in one colour into a
// monochrome bitmap, through fontconfig (which chooses the face) and FreeType (which renders
// without anti-aliasing).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct FontRequest {
    std::string face;
    // Above 0 the height of the character cell (ascent and descent), below 0 the height of the
    // characters themselves (the em square); 0 takes the cell height 16.
    int32_t height = 0;
    bool bold = false, italic = false, underline = false, strikeout = false;
    // The Windows character set whose code page the text's bytes are in; 0 is Windows-1252, and
    // a set without a code page here is read as Windows-1252 too.
    int32_t charset = 0;
};

// Set bits where the text is, the first pixel of a row in the most significant bit of its first
// byte; rows of stride bytes, the width a multiple of 32 pixels.
struct TextBitmap {
    int32_t extentX = 0, extentY = 0;  // the text's advance and cell height
    int32_t width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bits;
};

// Renders text with its top-left corner at the bitmap's; extentX pixels wide (rounded up to 32
// in the bitmap) and one cell high. A face that fontconfig does not know is replaced by "Arial".
// False when no face can be loaded, the cell is higher than 16384 pixels or the bitmap would
// exceed 31 bits of pixels (the extent is then set, and nothing was rendered); a text without
// extent gives an empty bitmap.
bool RenderText(const FontRequest& font, std::string_view text, TextBitmap& out);
// The extent that RenderText gives, without rendering; 0 x 0 and false when no face can be loaded
// or the cell is higher than 16384 pixels.
bool MeasureText(const FontRequest& font, std::string_view text, int32_t& extentX, int32_t& extentY);

}  // namespace kiv
