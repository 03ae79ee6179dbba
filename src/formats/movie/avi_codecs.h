// The registry of video compressors for AVI output: one record per installed compressor and one
// for uncompressed frames, the current codec that the AVI writer compresses with, and the
// settlement of a codec for a frame size and depth with its fixed fallback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/save_settings.h"

namespace kiv {

inline constexpr int32_t kMaxRegisteredCompressors = 254;

// What the AVI writer hands to the compressor: built from the current codec.
struct AviCompressOptions {
    uint32_t handler = 0;
    int32_t keyFramesEvery = 0;
    int32_t quality = 0;  // 0..10000
    int32_t bytesPerSecond = 0;
    uint32_t flags = 0;               // kAviOptionKeyFrames | kAviOptionValid, and kAviOptionDataRate
    std::vector<uint8_t> parameters;  // the compressor's configuration state
};
inline constexpr uint32_t kAviOptionDataRate = 2;
inline constexpr uint32_t kAviOptionKeyFrames = 4;
inline constexpr uint32_t kAviOptionValid = 8;

// Rebuilds the registry: every compressor returns to its defaults.
void AviCodecsInit();
// The registry, built when it is not; with width, height and bpp all at least 1 each entry's
// compatible flag and proposal answer that input.
int32_t AviCodecsGet(std::vector<AviCodecRec>& out, int32_t width, int32_t height, int32_t bpp);
void AviCodecsRecFree();
// The 0-based position of the first entry with the FourCC, or -1.
int32_t AviCodecFind(uint32_t fourCC);
void AviCodecRecInit(AviCodecRec& rec, uint32_t fourCC);
void AviCodecRecSetKeyFrameRate(AviCodecRec& rec, int32_t value);
void AviCodecRecSetQuality(AviCodecRec& rec, int32_t value);
void AviCodecRecSetDataRate(AviCodecRec& rec, int32_t value);
void AviCodecRecSetState(AviCodecRec& rec, const std::vector<uint8_t>& state);

// Makes rec (re-linked to its registry entry first) the current codec; true when it is
// uncompressed.
bool AviSetCurrentVC(AviCodecRec& rec);
AviCodecRec AviGetCurrentVC();
int32_t AviGetVCBpp();
const AviCompressOptions& AviGetCompressOptions();
// Settles the current codec for an input: (9, 7) when it proposes no output for it or cannot
// compress what it proposes.
void AviSetVC_(int32_t width, int32_t height, int32_t bpp);
// The same with the fallback to Cinepak at 24 bits, then to uncompressed frames.
void AviSetVC(int32_t width, int32_t height, int32_t bpp);

bool AviCodecCheck_(uint32_t fourCC, int32_t width, int32_t height, int32_t bpp, int32_t& ow, int32_t& oh,
                    int32_t& obpp);
bool AviCodecCanEncodeEx_(uint32_t fourCC, int32_t width, int32_t height, int32_t bpp);
bool AviCodecKeyFrameRate(uint32_t fourCC, int32_t& rate);
bool AviCodecQuality(uint32_t fourCC, int32_t& quality);

bool AVIChk4FullFrames_(uint32_t fourCC);
bool AVIChk4MRLE_(uint32_t fourCC);
bool AVIChk4Video1_(uint32_t fourCC);
std::string AVIGetVideoName(uint32_t fourCC);

}  // namespace kiv
