// The routines that reset, edit, describe and prepare output settings (FFSaveRec). The setters
// never fail: a value that does not fit the format is ignored, and no value is held against a
// range here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/save_settings.h"
#include "kiv.h"

namespace kiv {

inline constexpr int32_t kVideoSettings = 8;
inline constexpr int32_t kAudioSettings = 16;

// The names of the seven standard INFO texts, in the order of FFSaveRec::infoTexts.
inline constexpr std::array<std::string_view, 7> kInfoNames{"IART", "ICMT", "ICOP", "IENG", "INAM", "IPRD", "ISBJ"};

void FFSaveReset(FFSaveRec& rec, int32_t mode);
void FFSaveSetFormat(FFSaveRec& rec, int32_t formatId);
// By the format: TGA, SGI and Sun raster RLE, HAV method, PNG level, TIFF compression, MPEG type,
// PNM ASCII; for AVI a FourCC, keeping the key-frame rate, quality and data rate.
void FFSaveSetCodec(FFSaveRec& rec, int32_t value);
void FFSaveSetQuality(FFSaveRec& rec, int32_t quality);
void FFSaveSetKeyFrameRate(FFSaveRec& rec, int32_t rate);
// kbit/s; the AVI codec stores kilobytes per second. A bound of K_AUTO is 0, no bound.
void FFSaveSetBitRate(FFSaveRec& rec, int32_t kbps, int32_t maximum, int32_t minimum, bool constant);
// Kilobytes per second: the bit rate of eight times the values.
void FFSaveSetByteRate(FFSaveRec& rec, int32_t kBps, int32_t maximum, int32_t minimum, bool constant);
void FFSaveSetMpegAsr(FFSaveRec& rec, int32_t code);

// Up to 16 tags (their first 4 characters) with texts (their first 255); more are ignored.
void FFSaveAddCustomInfo(FFSaveRec& rec, std::string_view tag, std::string_view text);
void FFSaveClearCustomInfo(FFSaveRec& rec);
// The seven INFO texts from the tag list (a later entry wins), and back.
void FFSaveInfoFromCustom_(FFSaveRec& rec);
void FFSaveCustomFromInfo_(FFSaveRec& rec);
// The 0-based index of the last entry with exactly this tag, -1 when there is none.
int32_t FFSaveFindCustomInfo_(const FFSaveRec& rec, std::string_view tag);

// The codec in words.
std::string FFSaveCodecName(const FFSaveRec& rec);

// Resolves the settings for writing width x height frames of bpp bits: codec, size and depth, and
// the wave format that the output takes for input (out may be input). A video record without a
// format takes the audio record's. A refused AVI codec leaves the depth K_AUTO with the error
// recorded.
void FFSavePrepare(FFSaveRec& rec, int32_t width, int32_t height, int32_t bpp, const FFSaveRec& audio,
                   const KivWaveFormat& input, KivWaveFormat& out);

}  // namespace kiv
