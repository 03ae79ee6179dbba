// What the WAVE and AVI readers share about their sound: the wave format that a stored format
// block starts with, its byte rate, and the sound loader's source units and output frames.
#pragma once

#include <cstdint>

#include "foundation/memory.h"
#include "kiv.h"
#include "media/sound.h"

namespace kiv {

// The wave format that a format block starts with; zero when the block is shorter.
KivWaveFormat WaveHeadOf(const Buffer<uint8_t>& format);

// A byte rate below 1 in the block's wave format becomes samples per second times block
// alignment.
void CompleteByteRate(Buffer<uint8_t>& format);

// The output frames per source unit of the loader's totals; 1.0 when that comes out 0.
void SetFramesPerUnit(SndLoadRec& sl);

// The source unit that holds output frame position (a negative one counts as 0); the end of the
// source when position is at or past the output frames.
int64_t UnitOfFrame(const SndLoadRec& sl, int64_t position);

}  // namespace kiv
