// JPEG images through libjpeg.
#pragma once

#include <cstdint>
#include <string>

#include "formats/ff_info.h"
#include "kiv.h"

namespace kiv {

void JPGLoad(const std::string& name, Qimg& img);
void JPGSave(const std::string& name, const Qimg& img);
void JPGInfo(const std::string& name, FFInfoRec& info);

// Stores a quality of 0 to 100 for written files (K_AUTO stores nothing) and returns the stored one.
int32_t JPGSetQuality(int32_t quality);

}  // namespace kiv
