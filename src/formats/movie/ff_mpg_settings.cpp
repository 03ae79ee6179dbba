// MPEG: the encoder settings, the frame-rate and audio tables, and the type of a stream.
#include <algorithm>
#include <cstdlib>

#include "formats/movie/ff_mpg.h"
#include "media/sound.h"

namespace kiv {
namespace {

using namespace mpeg_type;

// One set for the whole library. MpgCreate copies what it needs, so later changes do not reach a
// file being written. The MPEG-2 switch is read at each use, also when a file is described.
MpgSettings settings;

constexpr int32_t kMaxAudioRate = 384;
constexpr int32_t kDefaultAudioRate = 224;

// Layer II takes 32 to 80 kbit/s only for one channel, 224 and more only for two.
bool LayerIIAllows(int32_t kbps, int32_t channels) { return channels == 1 ? kbps <= 192 : kbps >= 64 && kbps != 80; }

}  // namespace

const MpgSettings& MpgGetSettings() { return settings; }
void MpgSetType(int32_t code) { settings.type = code; }
void MpgSetAspectRatio(int32_t code) { settings.aspectRatio = code; }
void MpgSetHiQ(bool on) { settings.highQuality = on; }
void MpgEnableMPEG2(bool on) { settings.mpeg2Enabled = on; }

void MpgSetBitRates(double rate, double minimum, double maximum, bool vbr) {
    // The setters take kbit/s and the encoders bit/s: 1150 is stored as 1150000.
    settings.bitRate = rate * 1000;
    settings.minRate = minimum * 1000;
    settings.maxRate = maximum * 1000;
    settings.vbr = vbr;
}

int32_t MpgSetAudioBitRate(int32_t kbps) {
    if (kbps == K_AUTO) return settings.audioBitRate;
    // The table is ascending, so the first match is the smallest rate that is enough: 200 gives
    // 224. A request of 0 or below, other than K_AUTO, stores 0, which MpgLayerIIRate later turns
    // into the default.
    const auto* found = std::find_if(kMpgAudioBitRates.begin(), kMpgAudioBitRates.end(),
                                     [kbps](int32_t entry) { return entry >= kbps; });
    settings.audioBitRate = found != kMpgAudioBitRates.end() ? *found : kMaxAudioRate;
    return settings.audioBitRate;
}

int32_t MpgFrameRateCode(double fps) {
    // The negated comparison also catches a NaN, which fails every comparison.
    if (!(fps >= kMpgFrameRates[1])) fps = 25;  // a rate below the table's, or none
    // The number of entries below fps is the code itself. For 25 these are 0, 23.976 and 24, so
    // the code is 3. The last entry is left out of the count, which limits the result to 8, the
    // code of 60.
    return static_cast<int32_t>(
        std::count_if(kMpgFrameRates.begin(), kMpgFrameRates.end() - 1, [fps](double rate) { return rate < fps; }));
}

double MpgFrameRate(double fps) { return kMpgFrameRates[static_cast<size_t>(MpgFrameRateCode(fps))]; }

int32_t MpgEffectiveType(int32_t type) {
    if (settings.mpeg2Enabled) return type;
    if (type == kMpeg2 || type == kDvd) return kMpeg1;
    if (type == kSvcd) return kVcd;
    return type;
}

void MpgAudioFormat(const KivWaveFormat& source, KivWaveFormat& out, int32_t type) {
    int32_t rate = kMpgAudioSampleRates[0];
    // The rate moves up one step each time the source exceeds the entry before: 22050 stays at
    // 32000, 44100 gives 44100 and 96000 ends at 48000.
    for (size_t i = 1; i < kMpgAudioSampleRates.size(); ++i)
        if (source.samplesPerSec > static_cast<uint32_t>(kMpgAudioSampleRates[i - 1])) rate = kMpgAudioSampleRates[i];
    if (type == kVcd || type == kSvcd) rate = 44100;
    if (type == kDvd) rate = 48000;
    SndMakePcmFormat(out, rate, std::clamp<int32_t>(source.channels, 1, 2), 16);
}

int32_t MpgLayerIIRate(int32_t kbps, int32_t channels) {
    if (kbps <= 0) kbps = kDefaultAudioRate;
    int32_t best = 0;
    // Since the table ascends, <= lets the higher of two equally near rates win: 80 for stereo is
    // not allowed, lies midway between 64 and 96, and gives 96. For mono, 224 gives 192, the
    // highest allowed.
    for (const int32_t entry : kMpgAudioBitRates)
        if (entry > 0 && LayerIIAllows(entry, channels) &&
            (best == 0 || std::abs(entry - kbps) <= std::abs(best - kbps)))
            best = entry;
    return best;
}

int32_t MpgFormatType(bool mpeg2, bool flagB, bool flagA, int32_t width, int32_t height, int32_t kbps) {
    int32_t type = mpeg2 ? kMpeg2 : kMpeg1;
    // An elementary stream keeps its plain type whatever its size and rate.
    if (!flagA) return type;
    if (flagB && type == kMpeg1 && kbps < 1214 && width == 352 && (height == 288 || height == 240)) return kVcd;
    if (flagB && type == kMpeg2 && kbps < 2440 && width == 480 && (height == 576 || height == 480)) return kSvcd;
    // A DVD needs no Video CD sectors, but its rate must lie in the range: 720 x 576 at 2000
    // kbit/s stays plain MPEG-2.
    if (type == kMpeg2 && kbps >= 2500 && kbps <= 8000 && width == 720 && (height == 576 || height == 480)) return kDvd;
    return type;
}

// The constant-rate flag of the output settings is the opposite of the encoders' VBR flag.
void MpgWriterOptions(const FFSaveRec& s) {
    MpgSetType(s.codec);
    MpgSetBitRates(s.bitRate, s.minBitRate, s.maxBitRate, !s.constantRate);
    MpgSetAspectRatio(s.aspectRatio);
    MpgSetHiQ(s.qualityFlag);
    MpgSetAudioBitRate(s.audioBitRate);
}

// The video settings keep their values, since an audio file has no use for them.
void MpaWriterOptions(const FFSaveRec& s) { MpgSetAudioBitRate(s.audioBitRate); }

}  // namespace kiv
