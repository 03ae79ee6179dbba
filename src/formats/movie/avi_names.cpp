/*
 * Builds the display text of a format tag, cutting the audio layer's name to 48 characters before
 * PCM and empty names are replaced.
 */
#include "formats/movie/avi_names.h"

#include "platform/audio_codec.h"

namespace kiv {

namespace {
constexpr size_t kMaxTagName = 48;
}

std::string AVIGetAudioName(uint16_t formatTag) {
    std::string name = AudioTagName(formatTag).substr(0, kMaxTagName);
    if (formatTag == wave_tag::kPcm)
        name = "PCM, uncompressed";
    else if (name.empty())
        name = "Unknown codec";
    return "(" + std::to_string(formatTag) + ") " + name;
}

}  // namespace kiv
