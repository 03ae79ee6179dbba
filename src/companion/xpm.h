// X PixMap images: a reader of XPM 3 text (and of the older plain lines of XPM 2) and a writer of
// XPM 3, with 24-bit pixels. Colours may be X11 names, hexadecimal values or "None" (read as
// black, since the pixels carry no alpha), and a pixel may take several characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

struct XpmImage {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;  // width x height pixels of blue, green, red; nullptr asks for the size only
};

enum class XpmResult : int32_t { Ok = 0, CannotOpen = 1, Invalid = 2, CannotWrite = 3 };

// The file's size, and with a pixel pointer its pixels, which must hold width x height x 3 bytes.
XpmResult ReadXpm(const std::string& name, XpmImage& image);
XpmResult WriteXpm(const std::string& name, const XpmImage& image);

// The same on text in memory. Sizes whose pixels do not fit 31 bits are invalid.
XpmResult XpmDecode(std::string_view text, XpmImage& image);
// identifier: the name of the C array.
std::string XpmEncode(const XpmImage& image, std::string_view identifier);

// An X11 colour name, any case, blanks ignored ("light grey", "LightGrey", "grey50"), as
// 0xRRGGBB.
std::optional<uint32_t> XpmNamedColour(std::string_view name);

}  // namespace kiv
