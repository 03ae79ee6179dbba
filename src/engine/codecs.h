// What the output formats offer as codecs, and the codec options of a conversion record.
#pragma once

#include <cstdint>

#include "engine/conversion_record.h"
#include "formats/save_settings.h"
#include "kiv.h"

namespace kiv {

// The number of codecs of an output format. For AVI the registered compressors that take
// pictures of that size and depth become the list that CodecDescribe reads.
int32_t CodecsCount(int32_t formatId, int32_t width, int32_t height, int32_t bpp);
// Fills info for codec codecNum, from 1. A number beyond the count is (4, 1) and leaves only the
// values that do not depend on a codec: the format, its flag, codecNum - 1 as the codec value and
// the generic texts of 1 and 2.
void CodecDescribe(int32_t formatId, int32_t codecNum, CodecInfo& info);

// The settings that a format's codec options go to: the audio settings for a sound-only format,
// else the video settings; their format becomes formatId.
FFSaveRec& KivRecCodecSettings(KivRec& rec, int32_t formatId);

struct VideoFormat {
    int32_t codec = K_AUTO;
    int32_t quality = K_AUTO;
    int32_t kBps = K_AUTO;  // kilobytes per second
    int32_t keyFrameRate = K_AUTO;
};
// Prepares the video settings for the format and pictures of that size and depth, and reports
// what they resolved to.
VideoFormat KivRecGetVideoFormat(KivRec& rec, int32_t formatId, int32_t width, int32_t height, int32_t bpp);

}  // namespace kiv
