/*
 * Fits a movie's frame rate and sound format to values MPEG takes, and holds a process-wide MPEG-2
 * switch that starts off.
 */
#include "formats/movie/mpg_settings.h"

#include <array>

#include "media/sound.h"

namespace kiv {

namespace {

bool mpeg2Enabled = false;

// Indexed by the frame_rate_code of the MPEG video headers; code 0 is forbidden.
constexpr std::array<double, 9> kFrameRates{0.0,  24000.0 / 1001.0, 24.0, 25.0, 30000.0 / 1001.0, 30.0,
                                            50.0, 60000.0 / 1001.0, 60.0};
constexpr int32_t kCode25 = 3;

}  // namespace

void MpgEnableMPEG2(bool on) { mpeg2Enabled = on; }

bool MpgMPEG2Enabled() { return mpeg2Enabled; }

int32_t MpgFrameRateCode(double fps) {
    // Without this test the loop would give 15 fps, or 0, code 1.
    if (fps < kFrameRates[1]) return kCode25;
    // Needs the table ascending from code 1: 26 fps passes 24 and 25 and stops at code 4,
    // 30000/1001.
    for (int32_t code = 1; code < static_cast<int32_t>(kFrameRates.size()); ++code)
        if (kFrameRates[code] >= fps) return code;
    return static_cast<int32_t>(kFrameRates.size()) - 1;
}

double MpgFrameRate(double fps) { return kFrameRates[MpgFrameRateCode(fps)]; }

void MpgAudioFormat(const KivWaveFormat& source, KivWaveFormat& out, bool /*movie*/) {
    int32_t rate = 32000;
    if (source.samplesPerSec > 32000) rate = 44100;
    // Both tests are strict: 44100 stays, 44101 becomes 48000.
    if (source.samplesPerSec > 44100) rate = 48000;
    // Working on a copy lets source and out be the same object.
    KivWaveFormat result = source;
    result.formatTag = 1;
    result.samplesPerSec = static_cast<uint32_t>(rate);
    result.bitsPerSample = 16;
    SndCheckFormat(result);
    out = result;
}

}  // namespace kiv
