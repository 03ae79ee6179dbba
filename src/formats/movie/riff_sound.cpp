/*
 * Reads and completes the wave format at the start of a format block, and converts between output
 * frames and source units. SetFramesPerUnit has to run before UnitOfFrame, which divides by its
 * result.
 */
#include "formats/movie/riff_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kiv {
namespace {
constexpr int64_t kHeadBytes = sizeof(KivWaveFormat);
}

KivWaveFormat WaveHeadOf(const Buffer<uint8_t>& format) {
    KivWaveFormat head{};
    if (format.size() >= kHeadBytes) std::memcpy(&head, format.data(), sizeof head);
    return head;
}

void CompleteByteRate(Buffer<uint8_t>& format) {
    KivWaveFormat head = WaveHeadOf(format);
    if (head.avgBytesPerSec >= 1 || format.size() < kHeadBytes) return;
    // The product is formed in 64 bits and capped at the field's maximum instead of wrapping;
    // 44100 samples at alignment 4 give 176400.
    head.avgBytesPerSec = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{head.samplesPerSec} * head.blockAlign, std::numeric_limits<uint32_t>::max()));
    std::memcpy(format.data(), &head, sizeof head);
}

void SetFramesPerUnit(SndLoadRec& sl) {
    sl.framesPerUnit = sl.unitsTotal > 0 ? static_cast<double>(sl.outFrames) / static_cast<double>(sl.unitsTotal) : 0;
    if (sl.framesPerUnit == 0) sl.framesPerUnit = 1.0;
}

// With 1000 output frames from 10 units, framesPerUnit is 100: position 250 gives unit 2, and 1000
// gives 10, the end. The clamp keeps any earlier position within the last unit.
int64_t UnitOfFrame(const SndLoadRec& sl, int64_t position) {
    if (position >= sl.outFrames) return sl.unitsTotal;
    const double unit = std::trunc(static_cast<double>(std::max<int64_t>(position, 0)) / sl.framesPerUnit);
    return std::clamp<int64_t>(static_cast<int64_t>(unit), 0, std::max<int64_t>(sl.unitsTotal - 1, 0));
}

}  // namespace kiv
