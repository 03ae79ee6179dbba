// Truevision TGA: colour-mapped and true-colour images, raw or run-length encoded.
#pragma once

#include <string>

#include "formats/ff_info.h"
#include "formats/still/img_file.h"

namespace kiv {

void TGAOpen_(ImgFile& f, const std::string& name);
void TGALoad_(const std::string& name, Qimg& img);
void TGAInfo(const std::string& name, FFInfoRec& info);
void TGASave_(const std::string& name, const Qimg& img);
// Run-length output of TGASave_; on by default.
void TGASetRLE(bool on);

}  // namespace kiv
