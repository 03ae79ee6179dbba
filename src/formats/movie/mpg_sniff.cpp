#include "formats/movie/mpg_sniff.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "companion/id3_tag.h"
#include "foundation/files.h"
#include "foundation/memory.h"

namespace kiv {
namespace {

constexpr int64_t kWindow = 4096;  // holds two audio frames of any rate and a sector's pack
// How far a system stream's first pack header may lie: a stream cut anywhere has the rest of a
// pack before it, and a pack may be followed by many packets without a pack header.
constexpr int64_t kPackSearch = int64_t{1} << 20;
constexpr size_t kCdPack = 2324;

using Bytes = std::span<const uint8_t>;

bool StartCode(Bytes p, size_t at, uint8_t code) {
    return at + 4 <= p.size() && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1 && p[at + 3] == code;
}
bool Prefix(Bytes p, size_t at) { return at + 3 <= p.size() && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1; }

// A pack header with its marker bits, followed by the next start code.
bool PackHeader(Bytes p) {
    if (!StartCode(p, 0, 0xBA) || p.size() < 14) return false;
    if ((p[4] & 0xF1) == 0x21)  // MPEG-1
        return (p[6] & 1) != 0 && (p[8] & 1) != 0 && (p[9] & 0x80) != 0 && (p[11] & 1) != 0 && Prefix(p, 12);
    if ((p[4] & 0xC4) == 0x44)  // MPEG-2
        return (p[6] & 4) != 0 && (p[8] & 4) != 0 && (p[9] & 1) != 0 && (p[12] & 3) == 3 &&
               Prefix(p, 14 + static_cast<size_t>(p[13] & 7));
    return false;
}

// The file of a Video CD's track: RIFF "CDXA" around whole sectors, whose data are the packs.
bool VideoCdFile(Bytes p) {
    constexpr std::array<uint8_t, 4> kRiff{'R', 'I', 'F', 'F'};
    constexpr std::array<uint8_t, 4> kCdxa{'C', 'D', 'X', 'A'};
    return p.size() >= 12 && std::equal(kRiff.begin(), kRiff.end(), p.begin()) &&
           std::equal(kCdxa.begin(), kCdxa.end(), p.begin() + 8);
}

// A sequence header with a picture size, a defined aspect ratio and frame rate and its marker bit,
// followed after its quantiser matrices by the next start code.
bool SequenceHeader(Bytes p) {
    if (!StartCode(p, 0, 0xB3) || p.size() < 12) return false;
    const int width = p[4] << 4 | p[5] >> 4;
    const int height = (p[5] & 0x0F) << 8 | p[6];
    const int aspect = p[7] >> 4, rate = p[7] & 0x0F;
    if (width == 0 || height == 0 || aspect < 1 || aspect > 14 || rate < 1 || rate > 8 || (p[10] & 0x20) == 0)
        return false;
    constexpr size_t kMatrix = 64;
    size_t length = 12;
    const bool intra = (p[11] & 2) != 0;
    if (intra) length += kMatrix;
    if (p.size() < length) return false;
    if ((p[length - 1] & 1) != 0) length += kMatrix;  // the non-intra matrix
    return Prefix(p, length);
}

// The bit rate of the first sequence header in the bytes, with its MPEG-2 extension; 0 when there
// is none or it marks a variable rate.
int64_t NominalRate(Bytes p) {
    constexpr int64_t kVariable = 0x3FFFF;
    constexpr int64_t kUnit = 400;  // bit/s
    for (size_t i = 0; i + 11 < p.size(); ++i) {
        if (!StartCode(p, i, 0xB3)) continue;
        const int64_t low = int64_t{p[i + 8]} << 10 | int64_t{p[i + 9]} << 2 | p[i + 10] >> 6;
        int64_t high = 0;
        for (size_t j = i + 12; j + 7 < p.size() && j < i + 160; ++j)
            if (StartCode(p, j, 0xB5) && (p[j + 4] >> 4) == 1) {
                high = int64_t{p[j + 6] & 0x1F} << 7 | p[j + 7] >> 1;
                break;
            }
        return high == 0 && low == kVariable ? 0 : (high << 18 | low) * kUnit;
    }
    return 0;
}

// kbit/s by version (MPEG-1, MPEG-2 and 2.5), layer (I, II, III) and index 1 to 14.
constexpr std::array<std::array<std::array<int16_t, 14>, 3>, 2> kAudioRates{{
    {{{32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}}},
    {{{32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
      {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
      {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}},
}};
constexpr std::array<int32_t, 3> kAudioSampleRates{44100, 48000, 32000};

struct AudioFrame {
    uint32_t kind = 0;  // version, layer and sample rate bits: frames of one stream agree in them
    int64_t bytes = 0;  // 0 for no valid header
};

AudioFrame AudioHeader(Bytes p, size_t at) {
    if (at + 4 > p.size() || p[at] != 0xFF || (p[at + 1] & 0xE0) != 0xE0) return {};
    const int version = (p[at + 1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const int layerBits = (p[at + 1] >> 1) & 3;
    const int rateIndex = p[at + 2] >> 4;
    const int sampleIndex = (p[at + 2] >> 2) & 3;
    if (version == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3) return {};
    const int layer = 4 - layerBits;
    const int64_t kbps =
        kAudioRates[version == 3 ? 0 : 1][static_cast<size_t>(layer - 1)][static_cast<size_t>(rateIndex - 1)];
    const int64_t rate = kAudioSampleRates[static_cast<size_t>(sampleIndex)] >> (version == 3   ? 0
                                                                                 : version == 2 ? 1
                                                                                                : 2);
    const int64_t padding = (p[at + 2] >> 1) & 1;
    int64_t bytes = 0;
    if (layer == 1)
        bytes = (12 * kbps * 1000 / rate + padding) * 4;
    else
        bytes = (layer == 3 && version != 3 ? 72 : 144) * kbps * 1000 / rate + padding;
    return {static_cast<uint32_t>(p[at + 1] & 0xFE) << 8 | static_cast<uint32_t>(p[at + 2] & 0x0C), bytes};
}

// Two frames that agree, or one that ends the file.
bool AudioFrames(Bytes p, bool wholeFile) {
    const AudioFrame first = AudioHeader(p, 0);
    if (first.bytes == 0) return false;
    if (wholeFile && static_cast<size_t>(first.bytes) == p.size()) return true;
    const AudioFrame second = AudioHeader(p, static_cast<size_t>(first.bytes));
    return second.bytes != 0 && second.kind == first.kind;
}

// The first valid pack header; the bytes' size when there is none.
size_t FirstPack(Bytes p) {
    for (size_t at = 0; at + 4 <= p.size(); ++at)
        if (StartCode(p, at, 0xBA) && PackHeader(p.subspan(at))) return at;
    return p.size();
}

Buffer<uint8_t> ReadAt(const OpenFile& file, int64_t at, int64_t size, int64_t window = kWindow) {
    const int64_t length = std::clamp<int64_t>(size - at, 0, window);
    Buffer<uint8_t> bytes;
    if (length > 0) {
        bytes.Allocate(length, 1101, "FF_MPG.MpgSniff_.head");
        file.Seek(at);
        file.Read(bytes.span());
    }
    return bytes;
}

}  // namespace

MpgSniff MpgSniffFile(const std::string& name) {
    OpenFile file;
    file.Open(name, file_flags::kRead);
    const int64_t size = file.Size();
    const Buffer<uint8_t> head = ReadAt(file, 0, size, kPackSearch);
    const Bytes p = head.span().first(std::min<size_t>(head.span().size(), kWindow));
    const size_t pack = FirstPack(head.span());
    MpgSniff sniff;
    if (pack < head.span().size() || VideoCdFile(p)) {
        const Bytes packs = head.span().subspan(VideoCdFile(p) ? 0 : pack);
        sniff.demuxer = "mpeg";
        sniff.systemStream = true;
        sniff.cdSectors = StartCode(packs, kCdPack, 0xBA) || VideoCdFile(p);
        sniff.videoRate = NominalRate(packs.first(std::min<size_t>(packs.size(), kWindow)));
    } else if (SequenceHeader(p)) {
        sniff.demuxer = "mpegvideo";
        sniff.videoRate = NominalRate(p);
    } else {
        const int64_t tag = Id3Size(p);
        const Buffer<uint8_t> audio = tag > 0 ? ReadAt(file, tag, size) : Buffer<uint8_t>{};
        const Bytes frames = tag > 0 ? audio.span() : p;
        if (AudioFrames(frames, size - tag <= kWindow)) {
            sniff.demuxer = "mp3";
            sniff.audio = true;
        }
    }
    file.Close();
    return sniff;
}

}  // namespace kiv
