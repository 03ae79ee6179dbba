// The MPEG encoder settings that output preparation reads: the MPEG-2 switch, the standard frame
// rates and the PCM format that MPEG audio takes.
#pragma once

#include "kiv.h"

namespace kiv {

// Makes MPEG-2, SVCD and DVD output and MPEG-2 input available (true) for the rest of the process.
void MpgEnableMPEG2(bool on);
bool MpgMPEG2Enabled();
// The code (1..8) of the smallest standard rate not below fps, 8 (60) above it, 3 (25) for a
// rate below 24000/1001.
int32_t MpgFrameRateCode(double fps);
double MpgFrameRate(double fps);
// The PCM format that MPEG audio takes for a source: 16 bits at 32000, 44100 or 48000 Hz (the
// lowest not below the source's rate, at most 48000), the source's channels. movie tells a
// system stream from an audio file; both take the same format.
void MpgAudioFormat(const KivWaveFormat& source, KivWaveFormat& out, bool movie);

}  // namespace kiv
