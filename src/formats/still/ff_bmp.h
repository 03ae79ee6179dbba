// Windows and OS/2 bitmaps: 1, 4, 8, 16, 24 and 32 bits per pixel, 8-bit run-length bodies and
// bit-field masks.
#pragma once

#include <string>

#include "formats/ff_info.h"
#include "formats/still/img_file.h"

namespace kiv {

void DIBOpen_(ImgFile& f, const std::string& name);
void DIBLoad_(const std::string& name, Qimg& img);
void DIBInfo(const std::string& name, FFInfoRec& info);
void DIBSave_(const std::string& name, const Qimg& img);

}  // namespace kiv
