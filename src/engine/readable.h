// What the library can read of an examined file.
#pragma once

#include "formats/uni_rec.h"

namespace kiv {

inline bool VideoReadable(const QUniInfo& info) {
    return info.video.hasVideo && info.video.readable && info.video.width != 0 && info.video.height != 0;
}

inline bool AudioReadable(const QUniInfo& info) {
    return info.audio.hasAudio && info.audio.readable && info.audio.sampleRate != 0;
}

}  // namespace kiv
