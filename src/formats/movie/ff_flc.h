// FLIC animations: 8-bit frames with palettes, each coded against the previous one. FLI (magic
// AF11h) and FLC (AF12h) are read, FLC is written: the first frame as BYTE_RUN with its palette,
// every later one as a DELTA_FLI line delta, and at the end a ring frame that leads from the
// last frame back to the first.
#pragma once

#include <cstdint>
#include <string>

#include "formats/ff_info.h"
#include "formats/mvi_file.h"

namespace kiv {

Owned<MviFile> FLCOpen(const std::string& name, const FileScan& scan);
Owned<MviFile> FLCCreate(const std::string& name, double fps, int32_t frames);
void FLCInfo(const std::string& name, FFInfoRec& info);

}  // namespace kiv
