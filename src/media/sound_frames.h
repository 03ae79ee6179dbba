// Frame arithmetic that the sound routines share: what a record really holds, byte sizes that
// cannot overflow, and ranges clipped to a sound.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "foundation/memory.h"
#include "kiv.h"

namespace kiv {

// The frames that the record's block holds: never more than the block has room for.
inline int64_t HeldFrames(const SndRec& snd, int64_t blockAlign) {
    if (blockAlign <= 0 || snd.frames <= 0) return 0;
    return std::min<int64_t>(snd.frames, MemSize(snd.SndData) / blockAlign);
}

// The bytes of a frame count; a count beyond 31 bits gives a size that the allocator refuses.
inline int64_t FrameBytes(int64_t frames, int64_t blockAlign) {
    return frames > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int64_t>::max() : frames * blockAlign;
}

// The frames [begin, end) of count frames from first that lie within [0, frames); true when the
// range runs past the end.
inline bool FrameRange(int64_t frames, int64_t first, int64_t count, int64_t& begin, int64_t& end) {
    begin = std::clamp<int64_t>(first, 0, frames);
    int64_t last = 0;
    const bool overflow = __builtin_add_overflow(first, count, &last);
    const bool pastEnd = overflow ? count > 0 : last > frames;
    end = pastEnd ? frames : std::max(begin, last);
    return pastEnd;
}

}  // namespace kiv
