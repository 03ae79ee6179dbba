/*
 * Collects output settings in an FFSaveRec and resolves them for a writer. The record holds
 * separate fields for the formats, such as tgaRle, pngLevel and mpegType, and most setters choose
 * the field by rec.formatId, so FFSaveReset and then FFSaveSetFormat have to run before them.
 * FFSavePrepare comes last: it copies the fields of the chosen format into the common ones, such
 * as codec, quality and bitRate, and settles size, depth and wave format. INFO texts exist twice,
 * as a tag list and as seven fixed texts, and two routines carry them across.
 */
#include "engine/output_settings.h"

#include <algorithm>

#include "formats/ff_basic.h"
#include "formats/ff_info.h"
#include "formats/movie/avi_codecs.h"
#include "formats/movie/ff_mpg.h"
#include "formats/movie/ff_ogg.h"
#include "foundation/errors.h"

namespace kiv {

namespace {

using namespace format_id;

constexpr uint32_t kCinepak = FFMakeFourCC('c', 'v', 'i', 'd');
constexpr int32_t kMpegBlock = 16;

bool IsMpeg(int32_t id) { return id == kMpeg || id == kMpegAudio; }

int32_t NoBound(int32_t value) { return value == K_AUTO ? 0 : value; }

std::string Cut(std::string_view text, size_t limit) { return std::string(text.substr(0, limit)); }

// The nearest multiple of 16 (a remainder of 8 rounds up), and at least 16.
int32_t MpegSize(int32_t value) { return std::max(kMpegBlock, (value + 8) / kMpegBlock * kMpegBlock); }

const char* Rle(int32_t flag, const char* otherwise) { return flag != 0 ? "Run Length Encoding (RLE)" : otherwise; }

// A code that is not listed, such as 1, gives the text that the caller passes in.
std::string TiffName(int32_t compression, const char* otherwise) {
    switch (compression) {
        case 2: return "CCITT modified Huffman RLE";
        case 3: return "CCITT Group 3 fax encoding";
        case 4: return "CCITT Group 4 fax encoding";
        case 5: return "Variable-Length-Code LZW";
        case 7: return "JPEG DCT compression";
        case 32773: return "PackBits (Macintosh RLE)";
        case 32946: return "Deflate compression (ZIP)";
        default: return otherwise;
    }
}

std::string MpegTypeName(int32_t type) {
    switch (type) {
        case 0: return "MPEG-1 format";
        case 1: return "MPEG-VCD format";
        case 2: return "MPEG-2 format";
        case 3: return "MPEG-SVCD format";
        case 4: return "MPEG-DVD format";
        default: return "N/A";
    }
}

std::string HavName(int32_t method) {
    switch (method) {
        case 0: return "HAV-BEST compression";
        case 1: return "HAV-FAST compression";
        default: return "N/A";
    }
}

}  // namespace

// The common fields start as K_AUTO, not yet resolved, while the fields of the single formats get
// usable defaults, so a record that is only given a format can be prepared.
void FFSaveReset(FFSaveRec& rec, int32_t mode) {
    rec.valid = true;
    rec.mode = mode;
    rec.hasOptions = true;
    rec.formatId = K_AUTO;
    rec.codec = K_AUTO;
    rec.quality = K_AUTO;
    rec.bitRate = K_AUTO;
    rec.maxBitRate = K_AUTO;
    rec.minBitRate = K_AUTO;
    rec.audioBitRate = K_AUTO;
    rec.keyFrameRate = K_AUTO;
    rec.aspectRatio = 1;
    rec.tgaRle = 1;
    rec.tiffCompression = 5;
    rec.sgiRle = 1;
    rec.rasRle = 1;
    rec.pnmAscii = 0;
    rec.havMethod = 1;
    rec.pngLevel = 7;
    rec.mpegType = 0;
    // The AVI record needs its values from the start, because FFSaveSetCodec carries its key-frame
    // rate, quality and data rate over to the next codec.
    AviCodecRecInit(rec.aviCodec, kCinepak);
    rec.jpegQuality = 85;
    rec.havKeyFrameRate = 25;
    rec.mpegBitRate = 1700;
    rec.mpegMaxBitRate = 0;
    rec.mpegMinBitRate = 0;
    rec.mpegAspectRatio = 1;
    rec.mpegAudioBitRate = 224;
    rec.oggQuality = 4;
    FFSaveClearCustomInfo(rec);
}

void FFSaveSetFormat(FFSaveRec& rec, int32_t formatId) {
    rec.formatId = formatId;
    // The mode decides first: AVI, for example, has options in a video record but none in an audio
    // record.
    if (rec.mode == kAudioSettings) {
        rec.hasOptions = IsMpeg(formatId) || formatId == kOgg;
        return;
    }
    switch (formatId) {
        case kTga:
        case kAvi:
        case kHav:
        case kJpeg:
        case kPng:
        case kTiff:
        case kMpeg:
        case kSgi:
        case kSun:
        case kPnm: rec.hasOptions = true; break;
        default: rec.hasOptions = false;
    }
}

// A format without a case ignores the value. JPEG is one of them, as its only setting goes through
// FFSaveSetQuality.
void FFSaveSetCodec(FFSaveRec& rec, int32_t value) {
    switch (rec.formatId) {
        case kTga: rec.tgaRle = value; break;
        case kHav: rec.havMethod = value; break;
        case kPng: rec.pngLevel = value; break;
        case kTiff: rec.tiffCompression = value; break;
        case kMpeg: rec.mpegType = value; break;
        case kSgi: rec.sgiRle = value; break;
        case kSun: rec.rasRle = value; break;
        case kPnm: rec.pnmAscii = value; break;
        case kAvi:
            // The three values are read before AviCodecRecInit sets up the record for the new
            // FourCC, and are put back afterwards. The common fields serve as the store in between
            // and keep the values.
            rec.keyFrameRate = rec.aviCodec.keyFrameRate;
            rec.quality = rec.aviCodec.quality;
            rec.bitRate = rec.aviCodec.dataRate;
            AviCodecRecInit(rec.aviCodec, static_cast<uint32_t>(value));
            AviCodecRecSetKeyFrameRate(rec.aviCodec, rec.keyFrameRate);
            AviCodecRecSetQuality(rec.aviCodec, rec.quality);
            AviCodecRecSetDataRate(rec.aviCodec, rec.bitRate);
            break;
        default: break;
    }
}

void FFSaveSetQuality(FFSaveRec& rec, int32_t quality) {
    switch (rec.formatId) {
        case kAvi: AviCodecRecSetQuality(rec.aviCodec, quality); break;
        case kJpeg: rec.jpegQuality = quality; break;
        // MPEG takes quality as a switch: a value above 0 turns the flag on, 0 or less turns it
        // off.
        case kMpeg: rec.mpegQualityFlag = quality > 0; break;
        case kOgg: rec.oggQuality = quality; break;
        default: break;
    }
}

void FFSaveSetKeyFrameRate(FFSaveRec& rec, int32_t rate) {
    if (rec.formatId == kAvi) AviCodecRecSetKeyFrameRate(rec.aviCodec, rate);
    if (rec.formatId == kHav) rec.havKeyFrameRate = rate;
}

void FFSaveSetBitRate(FFSaveRec& rec, int32_t kbps, int32_t maximum, int32_t minimum, bool constant) {
    if (rec.formatId == kAvi) {
        // The integer division drops the remainder: 1700 kbit/s is stored as 212, and a rate of 1
        // to 7 as 0. AVI ignores the bounds and the constant flag.
        AviCodecRecSetDataRate(rec.aviCodec, NoBound(kbps) / 8);
    } else if (IsMpeg(rec.formatId)) {
        if (rec.mode == kAudioSettings) {
            rec.mpegAudioBitRate = kbps;
        } else {
            // The rate itself is stored as given, K_AUTO included; only the two bounds turn K_AUTO
            // into 0.
            rec.mpegBitRate = kbps;
            rec.mpegMaxBitRate = NoBound(maximum);
            rec.mpegMinBitRate = NoBound(minimum);
            rec.mpegConstantRate = constant;
        }
    }
}

void FFSaveSetByteRate(FFSaveRec& rec, int32_t kBps, int32_t maximum, int32_t minimum, bool constant) {
    // K_AUTO becomes 0 before the multiplication, so it arrives in FFSaveSetBitRate as 0. The
    // product is formed in 64 bits and clamped: 300000000 times 8 is 2400000000, which does not
    // fit and becomes 2147483647.
    auto bits = [](int32_t bytes) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{NoBound(bytes)} * 8, INT32_MIN, INT32_MAX));
    };
    FFSaveSetBitRate(rec, bits(kBps), bits(maximum), bits(minimum), constant);
}

void FFSaveSetMpegAsr(FFSaveRec& rec, int32_t code) { rec.mpegAspectRatio = code; }

// A tag that is already listed gets a further entry instead of replacing the first; the readers
// below settle on the last one.
void FFSaveAddCustomInfo(FFSaveRec& rec, std::string_view tag, std::string_view text) {
    if (rec.tagCount < 0 || rec.tagCount >= kMaxCustomInfo) return;
    rec.tags[rec.tagCount] = InfoTag{Cut(tag, kMaxInfoTag), Cut(text, kMaxInfoText)};
    ++rec.tagCount;
}

void FFSaveClearCustomInfo(FFSaveRec& rec) {
    rec.tagCount = 0;
    rec.tags.fill(InfoTag{});
    rec.infoTexts.fill(std::string());
}

// The list is walked upwards, so a later duplicate overwrites an earlier one. Tags outside
// kInfoNames stay in the list only.
void FFSaveInfoFromCustom_(FFSaveRec& rec) {
    rec.infoTexts.fill(std::string());
    for (int32_t i = 0; i < rec.tagCount; ++i)
        for (size_t n = 0; n < kInfoNames.size(); ++n)
            if (rec.tags[i].tag == kInfoNames[n]) rec.infoTexts[n] = rec.tags[i].text;
}

// Searching from the end finds the same entry whose text FFSaveInfoFromCustom_ kept.
int32_t FFSaveFindCustomInfo_(const FFSaveRec& rec, std::string_view tag) {
    for (int32_t i = rec.tagCount - 1; i >= 0; --i)
        if (rec.tags[i].tag == tag) return i;
    return -1;
}

// Each text goes back to the last entry with its tag, and earlier duplicates stay as they are. An
// empty text empties an existing entry but adds none, and a new entry is dropped when the list is
// full.
void FFSaveCustomFromInfo_(FFSaveRec& rec) {
    for (size_t n = 0; n < kInfoNames.size(); ++n) {
        const int32_t index = FFSaveFindCustomInfo_(rec, kInfoNames[n]);
        if (index >= 0)
            rec.tags[index].text = Cut(rec.infoTexts[n], kMaxInfoText);
        else if (!rec.infoTexts[n].empty())
            FFSaveAddCustomInfo(rec, kInfoNames[n], rec.infoTexts[n]);
    }
}

std::string FFSaveCodecName(const FFSaveRec& rec) {
    const bool video = rec.mode != kAudioSettings;
    // The fallback follows the mode, so AVI and HAV in an audio record are described as PCM; their
    // codec fields concern the picture.
    const char* start = video ? "Uncompressed, full frames" : "Uncompressed, PCM";
    switch (rec.formatId) {
        case kTga: return Rle(rec.tgaRle, start);
        case kPcx: return Rle(1, start);
        case kFlic: return "RLE + pixel difference from previous frame";
        case kAvi: return video ? AVIGetVideoName(rec.aviCodec.fourCC) : start;
        case kHav: return video ? HavName(rec.havMethod) : start;
        case kJpeg: return "JPEG quality: " + std::to_string(rec.jpegQuality) + "%";
        case kPng: return "PNG compression level: " + std::to_string(rec.pngLevel) + " of 9";
        case kTiff: return TiffName(rec.tiffCompression, start);
        case kMpeg:
        case kMpegAudio:
            if (video) return MpegTypeName(rec.mpegType);
            return "MPEG Layer-II, bitrate: " + std::to_string(rec.mpegAudioBitRate) + " kilobit/s";
        case kSgi: return Rle(rec.sgiRle, start);
        case kSun: return Rle(rec.rasRle, start);
        case kPnm: return rec.pnmAscii != 0 ? "ASCII encoded" : "Binary encoded";
        case kOgg: return "Ogg Vorbis, quality: " + std::to_string(rec.oggQuality) + " of 10";
        default: return start;
    }
}

namespace {

// Makes the record's codec the current one of the AVI module, has AviSetVC settle it for this size
// and depth, and reads the outcome back. The proposed size replaces the requested one and may
// differ from it.
void PrepareAvi(FFSaveRec& rec, int32_t width, int32_t height) {
    AviSetCurrentVC(rec.aviCodec);
    // The seven texts are filled from the tag list before AviSetVC and written back after it, also
    // when the codec is refused.
    FFSaveInfoFromCustom_(rec);
    // Has to stay directly before AviSetVC, whose failure is examined through NoError below.
    MonProtectNext();
    AviSetVC(width, height, rec.depth);
    FFSaveCustomFromInfo_(rec);
    // On a refusal width and height stay as requested and aviCodec is not replaced, so a caller
    // has to look at the depth to notice it.
    if (!NoError()) {
        rec.depth = K_AUTO;
        return;
    }
    rec.depth = AviGetVCBpp();
    rec.aviCodec = AviGetCurrentVC();
    rec.codec = static_cast<int32_t>(rec.aviCodec.fourCC);
    rec.width = rec.aviCodec.proposedWidth;
    rec.height = rec.aviCodec.proposedHeight;
}

void PrepareMpegVideo(FFSaveRec& rec, const FFSaveRec& audio, const KivWaveFormat& input, KivWaveFormat& out) {
    rec.codec = rec.mpegType;
    rec.bitRate = rec.mpegBitRate;
    rec.maxBitRate = rec.mpegMaxBitRate;
    rec.minBitRate = rec.mpegMinBitRate;
    rec.constantRate = rec.mpegConstantRate;
    rec.aspectRatio = rec.mpegAspectRatio;
    rec.qualityFlag = rec.mpegQualityFlag;
    MpgAudioFormat(input, out, MpgEffectiveType(rec.mpegType));
    // The sound of an MPEG movie takes its bit rate from the audio record, while the other rates
    // come from the video record.
    rec.audioBitRate = audio.mpegAudioBitRate;
    // The frame may shrink or grow: a height of 486 becomes 480, and 1080 becomes 1088.
    rec.width = MpegSize(rec.width);
    rec.height = MpegSize(rec.height);
}

}  // namespace

// A format without a case keeps what codec and quality held before, which is K_AUTO after a reset.
void FFSavePrepare(FFSaveRec& rec, int32_t width, int32_t height, int32_t bpp, const FFSaveRec& audio,
                   const KivWaveFormat& input, KivWaveFormat& out) {
    // When input and out are the same object, writing out would change the input, so the later
    // steps read this copy.
    const KivWaveFormat saved = input;
    // Has to come before FFGetBpp and the switch, which both go by the format. The borrowed format
    // stays in the record.
    if (rec.formatId == K_AUTO) rec.formatId = audio.formatId;
    rec.width = width;
    rec.height = height;
    rec.depth = FFGetBpp(rec.formatId, bpp);
    out = saved;
    switch (rec.formatId) {
        case kTga: rec.codec = rec.tgaRle; break;
        case kPng: rec.codec = rec.pngLevel; break;
        case kTiff: rec.codec = rec.tiffCompression; break;
        case kSgi: rec.codec = rec.sgiRle; break;
        case kSun: rec.codec = rec.rasRle; break;
        case kPnm: rec.codec = rec.pnmAscii; break;
        case kAvi: PrepareAvi(rec, width, height); break;
        case kHav:
            rec.codec = rec.havMethod;
            rec.keyFrameRate = rec.havKeyFrameRate;
            break;
        case kJpeg: rec.quality = rec.jpegQuality; break;
        case kMpeg: PrepareMpegVideo(rec, audio, saved, out); break;
        default: break;
    }
    // The audio record has the last word: MPEG audio or Ogg replaces the wave format that the
    // switch left in out, computed afresh from the saved input. Other audio formats leave out
    // alone.
    if (audio.formatId == kMpegAudio) {
        MpgAudioFormat(saved, out, mpeg_type::kMpeg1);
        rec.audioBitRate = audio.mpegAudioBitRate;
    } else if (audio.formatId == kOgg) {
        OggAdjustFormat(saved, out);
        rec.audioQuality = audio.oggQuality;
    }
}

}  // namespace kiv
