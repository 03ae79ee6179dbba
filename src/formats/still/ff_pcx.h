// ZSoft PCX: 8-bit images with a palette and 24-bit images in three planes, run-length encoded.
#pragma once

#include <string>

#include "formats/ff_info.h"
#include "formats/still/img_file.h"

namespace kiv {

void PCXOpen_(ImgFile& f, const std::string& name);
void PCXLoad_(const std::string& name, Qimg& img);
void PCXInfo(const std::string& name, FFInfoRec& info);
void PCXSave_(const std::string& name, const Qimg& img);

}  // namespace kiv
