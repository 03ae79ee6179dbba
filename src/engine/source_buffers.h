// The buffers behind the source-description exports: the file names of both streams, and the
// image and the sound that the host hands over in memory, copied so that the host may reuse its
// memory at once. They live until the conversion call ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/conversion_record.h"
#include "engine/source_item.h"
#include "kiv.h"

namespace kiv {

// The block that the running source callback of rec describes; nullptr outside one.
ConSourceItem* SrcCurrentBlock(const KivRec* rec);

void SrcSetFile(ConSourceItem& item, ActiveStream stream, std::string_view name);
void SrcSetImg(ConSourceItem& item, const Qimg& img);
// The image that the image exports copy into.
const Qimg& SrcImage();
// False, leaving the block undescribed, when the surface cannot be read.
bool SrcSetDIB(ConSourceItem& item, const KivSurface* surface);
// With pixels nullptr a black image, at 8 bits with the palette (768 bytes, B, G, R) or an
// all-zero one.
void SrcSetPixels(ConSourceItem& item, const uint8_t* pixels, const uint8_t* pal, int32_t width, int32_t height,
                  int32_t bpp);
// With samples nullptr silence of frames / rate seconds (one second for a rate below 1).
void SrcSetSamples(ConSourceItem& item, const uint8_t* samples, int32_t frames, int32_t rate, int32_t channels,
                   int32_t bits);

void SrcBuffersFree();

}  // namespace kiv
