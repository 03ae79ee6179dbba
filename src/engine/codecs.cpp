/*
 * Describes the codecs of each output format and reports which codec options a conversion record
 * resolves to. CodecsCount comes before CodecDescribe for AVI, because it fills the shared list
 * that the description, and the check of the codec number, read; other formats use fixed counts
 * and tables. CodecDescribe writes generic values first, lets the format override them and derives
 * the missing rate group last. KivRecGetVideoFormat instead prepares the record's own settings and
 * reads the outcome from them.
 */
#include "engine/codecs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/output_settings.h"
#include "engine/text_field.h"
#include "formats/descriptors.h"
#include "formats/movie/avi_codecs.h"
#include "formats/movie/ff_mpg.h"
#include "foundation/errors.h"
#include "foundation/misc.h"

namespace kiv {

namespace {

// These checks pin the binary layout of the record: moving or resizing a field stops the build.
// The description, for example, has the 128 bytes from offset 20 to 148.
static_assert(sizeof(CodecInfo) == 212);
static_assert(offsetof(CodecInfo, codecFlag) == 4);
static_assert(offsetof(CodecInfo, codec) == 8);
static_assert(offsetof(CodecInfo, codecMin) == 12);
static_assert(offsetof(CodecInfo, codecMax) == 16);
static_assert(offsetof(CodecInfo, description) == 20);
static_assert(offsetof(CodecInfo, qualitySettable) == 148);
static_assert(offsetof(CodecInfo, quality) == 152);
static_assert(offsetof(CodecInfo, qualityMax) == 160);
static_assert(offsetof(CodecInfo, bitRateSettable) == 164);
static_assert(offsetof(CodecInfo, bitRate) == 168);
static_assert(offsetof(CodecInfo, bitRateMax) == 176);
static_assert(offsetof(CodecInfo, byteRateSettable) == 180);
static_assert(offsetof(CodecInfo, byteRate) == 184);
static_assert(offsetof(CodecInfo, byteRateMax) == 192);
static_assert(offsetof(CodecInfo, keyFrameRateSettable) == 196);
static_assert(offsetof(CodecInfo, keyFrameRate) == 200);
static_assert(offsetof(CodecInfo, keyFrameRateMax) == 208);

using namespace format_id;

// The list of usable compressors stops growing here; further compatible ones are left out of the
// count.
constexpr size_t kMaxUsableAviCodecs = 256;
constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();
constexpr int32_t kAviMaxKBps = 0x0FFFFFFF;
constexpr int32_t kMpegTypes = 2;
constexpr int32_t kMpeg2Types = 5;

// The AVI compressors that took the size and depth of the last count, in registry order.
std::vector<AviCodecRec>& UsableAviCodecs() {
    static std::vector<AviCodecRec> codecs;
    return codecs;
}

void SetDescription(CodecInfo& info, std::string_view text) { CopyText(info.description, text); }

struct Range {
    int32_t value, min, max;
};

// Writes value and range even when canSet is false, so a caller can show a setting that cannot be
// changed.
void SetGroup(KivBool& settable, int32_t& value, int32_t& min, int32_t& max, Range r, bool canSet = true) {
    settable = canSet ? KIV_TRUE : KIV_FALSE;
    value = r.value;
    min = r.min;
    max = r.max;
}

void Quality(CodecInfo& i, Range r, bool canSet = true) {
    SetGroup(i.qualitySettable, i.quality, i.qualityMin, i.qualityMax, r, canSet);
}
void BitRate(CodecInfo& i, Range r) { SetGroup(i.bitRateSettable, i.bitRate, i.bitRateMin, i.bitRateMax, r); }
void ByteRate(CodecInfo& i, Range r) { SetGroup(i.byteRateSettable, i.byteRate, i.byteRateMin, i.byteRateMax, r); }
void KeyFrameRate(CodecInfo& i, Range r, bool canSet = true) {
    SetGroup(i.keyFrameRateSettable, i.keyFrameRate, i.keyFrameRateMin, i.keyFrameRateMax, r, canSet);
}

// The two rate groups describe one setting; the settable one gives the other.
void DeriveRates(CodecInfo& info) {
    if (info.bitRateSettable != 0) {
        ByteRate(info, {info.bitRate / 8, info.bitRateMin / 8, info.bitRateMax / 8});
    } else if (info.byteRateSettable != 0) {
        // The product is formed in 64 bits and clamped to the int32_t range. The AVI values still
        // fit: 300 becomes 2400, and the maximum 268435455 becomes 2147483640.
        const auto bits = [](int32_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} * 8, 0, kNoLimit));
        };
        BitRate(info, {bits(info.byteRate), bits(info.byteRateMin), bits(info.byteRateMax)});
    }
}

struct TiffCodec {
    int32_t value;
    std::string_view description;
};
// The position in the table is the codec number less 1, while value is what the settings hold:
// codec 8 gives 5. Reordering the rows would renumber the codecs.
constexpr std::array<TiffCodec, 8> kTiffCodecs{{{1, ""},
                                                {2, "CCITT modified Huffman RLE"},
                                                {3, "CCITT Group 3 fax encoding"},
                                                {4, "CCITT Group 4 fax encoding"},
                                                {7, "JPEG DCT compression"},
                                                {32773, "PackBits (Macintosh RLE)"},
                                                {32946, "Deflate compression (ZIP)"},
                                                {5, "Variable-Length-Code LZW"}}};

struct MpegType {
    std::string_view description;
    int32_t kbps;
};
// Indexed by codec number less 1. The first two rows must stay the MPEG-1 kinds, because
// FixedCount offers just those while MPEG-2 is not enabled.
constexpr std::array<MpegType, kMpeg2Types> kMpegTypeTable{{{"MPEG-1 format", 1700},
                                                            {"MPEG-VCD format", 1150},
                                                            {"MPEG-2 format", 4200},
                                                            {"MPEG-SVCD format", 2376},
                                                            {"MPEG-DVD format", 6000}}};

void DescribeAvi(CodecInfo& info, const AviCodecRec& codec) {
    // For AVI the codec value is the compressor's four-character code and replaces the generic
    // number less 1.
    info.codec = static_cast<int32_t>(codec.fourCC);
    SetDescription(info, codec.description);
    // A compressor without the capability still shows its value and range.
    Quality(info, {codec.quality, 0, 100}, codec.qualitySettable);
    ByteRate(info, {300, 0, kAviMaxKBps});
    KeyFrameRate(info, {codec.keyFrameRate, 0, kNoLimit}, codec.keyFramesSettable);
}

// The codec of a format whose number is within the format's count.
void DescribeCodec(CodecInfo& info, int32_t formatId, int32_t codecNum) {
    const auto index = static_cast<size_t>(codecNum - 1);
    switch (formatId) {
        case kPcx: SetDescription(info, "Run length encoded (RLE)"); break;
        case kGif: SetDescription(info, "Variable-Length-Code LZW (Lempel-Ziv & Welch)"); break;
        case kFlic: SetDescription(info, "RLE + pixel difference from previous frame"); break;
        case kAvi: DescribeAvi(info, UsableAviCodecs()[index]); break;
        case kHav:
            // The values run against the numbering: codec 1 gives 1 and codec 2 gives 0, where the
            // generic rule would give 0 and 1.
            info.codec = codecNum == 1 ? 1 : 0;
            SetDescription(info, codecNum == 1 ? "HAV-FAST compression" : "HAV-BEST compression");
            KeyFrameRate(info, {25, 0, kNoLimit});
            break;
        case kJpeg:
            SetDescription(info, "ISO/IEC IS 10918-1, ITU-T T.81");
            Quality(info, {85, 0, 100});
            break;
        case kPng:
            // PNG counts as one codec; its choice is the range 0 to 9 around the generic value 0.
            info.codecMin = 0;
            info.codecMax = 9;
            SetDescription(info, "Deflate compression (modified LZ77)");
            break;
        case kTiff:
            info.codec = kTiffCodecs[index].value;
            // The blank text of codec 1 leaves the generic text for uncompressed pictures in
            // place.
            if (!kTiffCodecs[index].description.empty()) SetDescription(info, kTiffCodecs[index].description);
            break;
        case kMpeg:
            // Quality is a switch here, 0 or 1, which matches how KivRecGetVideoFormat reports the
            // quality flag.
            Quality(info, {0, 0, 1});
            BitRate(info, {kMpegTypeTable[index].kbps, 0, codecNum >= 3 ? 429496729 : 104857});
            SetDescription(info, kMpegTypeTable[index].description);
            break;
        case kWav: SetDescription(info, "PCM, uncompressed"); break;
        case kPnm: SetDescription(info, codecNum == 1 ? "Binary encoded" : "ASCII encoded"); break;
        case kMpegAudio:
            SetDescription(info, "MPEG audio compression");
            BitRate(info, {224, 32, 384});
            break;
        case kOgg:
            SetDescription(info, "Ogg Vorbis audio compression");
            Quality(info, {4, 0, 10});
            break;
        default: break;
    }
}

// The count that does not depend on the pictures; for AVI the list of the last count.
int32_t FixedCount(int32_t formatId) {
    switch (formatId) {
        case kTga:
        case kHav:
        case kSgi:
        case kSun:
        case kPnm: return 2;
        case kPcx:
        case kGif:
        case kFlic:
        case kJpeg:
        case kPng:
        case kWav:
        case kXpm:
        case kMpegAudio:
        case kOgg: return 1;
        case kTiff: return static_cast<int32_t>(kTiffCodecs.size());
        case kMpeg: return MpgGetSettings().mpeg2Enabled ? kMpeg2Types : kMpegTypes;
        case kAvi: return static_cast<int32_t>(UsableAviCodecs().size());
        default: return 0;
    }
}

// The video options that reach a format's writer when its output is created (AVI takes its codec
// record instead).
struct WriterOptions {
    bool codec = false, quality = false, rate = false, keyFrames = false;
};
// Decides which resolved options KivRecGetVideoFormat may report; a format that is not listed
// reports K_AUTO for all four, apart from AVI, which is handled before.
WriterOptions WriterOptionsOf(int32_t formatId) {
    switch (formatId) {
        case kTga:
        case kPng:
        case kTiff:
        case kSgi:
        case kSun:
        case kPnm: return {.codec = true};
        case kHav: return {.codec = true, .keyFrames = true};
        case kJpeg: return {.quality = true};
        case kMpeg: return {.codec = true, .quality = true, .rate = true};
        default: return {};
    }
}

bool HasCodecChoice(int32_t formatId) {
    switch (formatId) {
        case kTga:
        case kAvi:
        case kHav:
        case kPng:
        case kSgi:
        case kSun:
        case kPnm: return true;
        default: return false;
    }
}

}  // namespace

int32_t CodecsCount(int32_t formatId, int32_t width, int32_t height, int32_t bpp) {
    if (formatId != kAvi) return FixedCount(formatId);
    return Monitored("KivMain.KivCodecsInit", [&] {
        // The registry is read into a local list first, so the shared list is cleared after that
        // query. Only entries marked compatible with the given size and depth are moved over, in
        // their order.
        std::vector<AviCodecRec> registry;
        AviCodecsGet(registry, width, height, bpp);
        std::vector<AviCodecRec>& usable = UsableAviCodecs();
        usable.clear();
        for (AviCodecRec& codec : registry)
            if (codec.compatible && usable.size() < kMaxUsableAviCodecs) usable.push_back(std::move(codec));
        return static_cast<int32_t>(usable.size());
    });
}

void CodecDescribe(int32_t formatId, int32_t codecNum, CodecInfo& info) {
    Monitored("KivMain.KivCodecsGetInfo", [&] {
        info = CodecInfo{};
        info.formatId = formatId;
        // The smallest int32_t is left out because subtracting 1 from it would overflow.
        if (codecNum > std::numeric_limits<int32_t>::min()) info.codec = codecNum - 1;
        if (codecNum == 1) SetDescription(info, "Uncompressed, full frames");
        if (codecNum == 2) SetDescription(info, "Run length encoded (RLE)");
        info.codecFlag = HasCodecChoice(formatId) ? KIV_TRUE : KIV_FALSE;
        // A number beyond the count keeps these generic values and is refused.
        if (codecNum < 1 || codecNum > FixedCount(formatId)) SetError(GeneralError::OutOfRange);
        // The format's values override the generic ones, and the rates come last because they
        // depend on which group the format made settable.
        DescribeCodec(info, formatId, codecNum);
        DeriveRates(info);
    });
}

FFSaveRec& KivRecCodecSettings(KivRec& rec, int32_t formatId) {
    // K_AUTO stands for a format without flags and must be ruled out before its bits are tested;
    // such a format gets the video settings. The result refers into rec and lives no longer than
    // rec does.
    const int32_t flags = FFGetFlags(formatId, DescTable::Write);
    FFSaveRec& settings =
        flags != K_AUTO && TestBits(flags, KIV_FILE_SOUND_ONLY) ? rec.audioSettings : rec.videoSettings;
    FFSaveSetFormat(settings, formatId);
    return settings;
}

VideoFormat KivRecGetVideoFormat(KivRec& rec, int32_t formatId, int32_t width, int32_t height, int32_t bpp) {
    FFSaveRec& video = rec.videoSettings;
    FFSaveSetFormat(video, formatId);
    // Works on the record's own settings, not on a copy, so the caller's record changes with this
    // query.
    FFSavePrepare(video, width, height, bpp, rec.audioSettings, rec.waveFormat, rec.waveFormat);
    VideoFormat result;
    result.codec = video.codec;
    if (video.formatId == kAvi) {
        // The settled codec's own values; the record's resolved fields are not written for AVI.
        result.quality = video.aviCodec.quality;
        result.kBps = video.aviCodec.dataRate;
        result.keyFrameRate = video.aviCodec.keyFrameRate;
        return result;
    }
    // Only the options that the format's writer takes; the settings keep others from earlier formats.
    const WriterOptions takes = WriterOptionsOf(video.formatId);
    if (!takes.codec) result.codec = K_AUTO;
    if (takes.quality) result.quality = video.formatId == kMpeg ? (video.qualityFlag ? 1 : 0) : video.quality;
    // K_AUTO is passed on undivided, because division would turn the marker into an ordinary rate.
    // A rate of 1150 kilobits is reported as 143 kilobytes.
    if (takes.rate) result.kBps = video.bitRate == K_AUTO ? K_AUTO : video.bitRate / 8;
    if (takes.keyFrames) result.keyFrameRate = video.keyFrameRate;
    return result;
}

}  // namespace kiv
