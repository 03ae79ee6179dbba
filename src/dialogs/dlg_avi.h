// The AVI codec dialog: the video compressor for AVI output with its quality, key-frame interval
// and data rate, the compressor's own boxes, and the seven author texts of the file's INFO list.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kiv {

// Artist, comment, copyright, engineer, name, product, subject (IART, ICMT, ICOP, IENG, INAM,
// IPRD, ISBJ), each at most 255 characters.
using AviAuthorTexts = std::array<std::string, 7>;

// True when the dialog was closed with OK: then the chosen codec with its settings is the current
// codec and texts hold what was typed. The registry entries keep what was changed meanwhile
// (settings, configuration, a reload of the defaults) either way.
bool DlgAVI(int32_t width, int32_t height, int32_t depth, AviAuthorTexts& texts);

// The dialog for an input of that size and depth; false also when an error was recorded.
bool AviSelectVC(int32_t width, int32_t height, int32_t bpp, AviAuthorTexts& texts);

}  // namespace kiv
