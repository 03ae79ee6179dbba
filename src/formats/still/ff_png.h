// PNG images through libpng.
#pragma once

#include <cstdint>
#include <string>

#include "formats/ff_info.h"
#include "kiv.h"

namespace kiv {

void PNGLoad(const std::string& name, Qimg& img);
void PNGSave(const std::string& name, const Qimg& img);
void PNGInfo(const std::string& name, FFInfoRec& info);

// Stores a compression level of 0 to 9 for written files (K_AUTO stores nothing) and returns the
// stored one.
int32_t PNGSetCompressionLevel(int32_t level);

}  // namespace kiv
