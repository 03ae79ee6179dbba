// The video compressors' own boxes: the configuration box, which edits the compressor's state,
// and the about box.
#pragma once

#include <cstdint>

#include "formats/save_settings.h"

namespace kiv {

// Shows the configuration box of the record's compressor with the record's state; on OK the new
// state goes into the record and into the registry entry of its FourCC. False when the box was
// cancelled or the compressor has none.
bool AviCodecConfigure(AviCodecRec& rec);
void AviCodecAbout(uint32_t fourCC);

}  // namespace kiv
