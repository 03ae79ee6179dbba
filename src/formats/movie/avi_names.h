// The display names of the codecs that AVI and WAVE files name.
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

// "(" + the tag in decimal + ") " and the name of the audio format: "PCM, uncompressed" for PCM,
// the audio layer's name of the tag, or "Unknown codec".
std::string AVIGetAudioName(uint16_t formatTag);

}  // namespace kiv
