// The universal file handle as a source: examining a file (with content sniffing and numbered
// sequence detection), opening it and reading its frames.
#pragma once

#include <cstdint>
#include <string>

#include "formats/uni_rec.h"

namespace kiv {

// Describes a file: true when it was described; otherwise false, with no error and the warning
// (6, 9) recorded, or, when memory ran out while examining, that error raised (recorded outside
// every frame of an export). A sequence maximum
// of 1 or less switches sequence detection off; allowMinus lets a "-" before the number make it
// negative. The scan's callback hears of each sequence file.
bool UniInfo(const std::string& name, QUniInfo& info, int32_t seqMax, bool allowMinus, const FileScan& scan);
void UniOpen(UniRec& uni, const QUniInfo& info);
// Makes frame the next frame to be read.
void UniImgSetPos(UniRec& uni, int32_t frame);
void UniImgLoad(UniRec& uni, Qimg& img, int32_t frame, int32_t flags);
void UniImgLoad_(UniRec& uni, Qimg& img, int32_t frame, int32_t flags, Qimg* alpha);
// The alpha plane of a frame (0: the next frame); the frames read stay where they were.
void UniImgLoadAlpha(UniRec& uni, Qimg& alpha, int32_t frame);
// count sample frames from position (from 0) of a movie or sound file.
void UniSndLoad(UniRec& uni, SndRec& snd, int32_t position, int32_t count, int32_t flags);

}  // namespace kiv
