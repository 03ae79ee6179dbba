// XPM images, read and written as 24 bits per pixel through the companion's XPM code.
#pragma once

#include <string>

#include "formats/ff_info.h"
#include "kiv.h"

namespace kiv {

void XPMLoad(const std::string& name, Qimg& img);
void XPMSave(const std::string& name, const Qimg& img);
void XPMInfo(const std::string& name, FFInfoRec& info);

}  // namespace kiv
