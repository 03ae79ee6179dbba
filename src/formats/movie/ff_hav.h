// HAV, the library's own movie format: 8-, 16- and 24-bit frames coded with the FAST or BEST
// codec as key and delta frames, 256-colour palettes, and uncompressed PCM sound in a chain of
// blocks. Files are random-access through an index of every frame.
#pragma once

#include <cstdint>
#include <string>

#include "formats/ff_info.h"
#include "formats/mvi_file.h"
#include "formats/save_settings.h"

namespace kiv {

inline constexpr int32_t kHavBest = 0;
inline constexpr int32_t kHavFast = 1;

// The codec of files created from now on: kHavBest or kHavFast; other values leave it, K_AUTO
// only reads it. Returns the current value.
int32_t HAVSetMethod(int32_t value);
// Every how many frames a key frame is written (0: only the first), clamped to 0 and above;
// K_AUTO only reads it. Returns the current value.
int32_t HAVSetKeyFrameEvery(int32_t value);
void HAVWriterOptions(const FFSaveRec& settings);

Owned<MviFile> HAVOpen(const std::string& name, const FileScan& scan);
Owned<MviFile> HAVCreate(const std::string& name, double fps, int32_t frames);
void HAVInfo(const std::string& name, FFInfoRec& info);

}  // namespace kiv
