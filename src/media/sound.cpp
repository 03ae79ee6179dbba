/*
 * Builds and edits sounds whose interleaved sample frames lie in one registered block. The editing
 * routines first check the format, which recomputes its block alignment and byte rate, and then
 * take the frame count from HeldFrames, so a count larger than the block is cut to what the block
 * holds. Growth goes through Reserve and _sndalloc_, after which the caller writes the new bytes
 * and sets the frame count. SndMove builds its result in a local Sound and swaps it in, so that
 * the old data is freed by that Sound.
 */
#include "media/sound.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/errors.h"
#include "media/sound_frames.h"

namespace kiv {

// FormatBytes hands out the format as raw bytes, so its size must be exactly 18, without padding
// at the end.
static_assert(offsetof(SndRec, allocated) == sizeof(void*) && offsetof(SndRec, format) == sizeof(void*) + 8 &&
                  sizeof(KivWaveFormat) == 18,
              "SndRec keeps its fields in order with natural alignment");

// Checks nothing: values too large for a field are cut by the casts. 44100 Hz, 2 channels and 16
// bits give a block alignment of 4 and a byte rate of 176400.
void SndMakePcmFormat(KivWaveFormat& format, int32_t rate, int32_t channels, int32_t bits) {
    const int64_t blockAlign = int64_t{bits / 8} * channels;
    format = KivWaveFormat{1,
                           static_cast<uint16_t>(channels),
                           static_cast<uint32_t>(rate),
                           static_cast<uint32_t>(blockAlign * rate),
                           static_cast<uint16_t>(blockAlign),
                           static_cast<uint16_t>(bits),
                           0};
}

bool SndPcmFormat(KivWaveFormat& format, int32_t rate, int32_t channels, int32_t bits) {
    const bool wholeBytes = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!wholeBytes || rate < 1 || channels < 1 || channels > std::numeric_limits<uint16_t>::max()) return false;
    KivWaveFormat made{};
    SndMakePcmFormat(made, rate, channels, bits);
    // The products are formed again in 64 bits, so that a value cut in SndMakePcmFormat shows as a
    // difference: 20000 channels of 32 bits need 80000 bytes per block, but the 16-bit field holds
    // 14464.
    const int64_t blockAlign = int64_t{bits / 8} * channels;
    if (made.blockAlign != blockAlign || made.avgBytesPerSec != blockAlign * rate) return false;
    format = made;
    return true;
}

bool SndCheckFormat(KivWaveFormat& format) {
    if (format.bitsPerSample == 0 || format.samplesPerSec == 0 || format.channels == 0) return false;
    // The division drops odd bits: 12 bits count as one byte, while 4 bits give a block alignment
    // of 0 and are refused below. The format changes only when all checks pass.
    const int64_t blockAlign = int64_t{format.bitsPerSample / 8} * format.channels;
    const int64_t byteRate = blockAlign * format.samplesPerSec;
    if (blockAlign == 0 || blockAlign > std::numeric_limits<uint16_t>::max() ||
        byteRate > std::numeric_limits<uint32_t>::max())
        return false;
    format.blockAlign = static_cast<uint16_t>(blockAlign);
    format.avgBytesPerSec = static_cast<uint32_t>(byteRate);
    return true;
}

// The stored block alignment and byte rate are compared too, so two formats that differ only in
// those derived fields count as different.
int32_t SndFormatCmp(const KivWaveFormat& a, const KivWaveFormat& b) {
    return std::memcmp(&a, &b, offsetof(KivWaveFormat, extraSize));
}

// A view of the caller's object, not a copy: it is valid only while format lives.
std::span<const uint8_t> FormatBytes(const KivWaveFormat& format) {
    return {reinterpret_cast<const uint8_t*>(&format), sizeof format};
}

void _sndalloc_(SndRec& snd, int64_t bytes, int32_t id, std::string_view name) {
    Monitored("SndBasic._sndalloc_", [&] {
        // A pointer that is no registered block must not reach the allocator as one to resize.
        // Clearing also wipes the format and frame count, so callers set these afterwards.
        if (!MemIsAllocated(snd.SndData)) SndClear(snd);
        void* block = snd.SndData;
        _memalloc_(block, bytes, id, "(SndAlloc):" + std::string(name), MemKind::Change);
        snd.SndData = static_cast<uint8_t*>(block);
        snd.allocated = static_cast<int32_t>(bytes);
    });
}

void SndClear(SndRec& snd) { snd = SndRec{}; }

void SndFree(SndRec& snd) {
    TraceEnter("SndBasic.SndFree");
    MemFree(snd.SndData);
    SndClear(snd);
    TraceLeave();
}

namespace {

// Gives the record room for bytes and keeps its format.
void Reserve(SndRec& snd, int64_t bytes, int32_t id, std::string_view name) {
    // Both the recorded size and the block's own size must suffice, since the record's figure may
    // not match its block.
    if (snd.allocated >= bytes && MemSize(snd.SndData) >= bytes) return;
    const KivWaveFormat format = snd.format;
    _sndalloc_(snd, bytes, id, name);
    snd.format = format;
}

}  // namespace

void SndAddSilence(SndRec& snd, int64_t totalFrames) {
    Monitored("SndBasic.SndAddSilence", [&] {
        if (!SndCheckFormat(snd.format)) SetError(AudioError::InvalidFormat);
        if (snd.format.formatTag == 0) snd.format = DefaultWaveFormat;
        const int64_t blockAlign = snd.format.blockAlign;
        const int64_t oldBytes = HeldFrames(snd, blockAlign) * blockAlign;
        const int64_t newBytes = FrameBytes(totalFrames, blockAlign);
        // The sound never shrinks here; a total of zero or less also ends at this line.
        if (oldBytes >= newBytes) return;
        Reserve(snd, newBytes, 601, "SndBasic.SndAddSilence.snd.SndData");
        // Silence is the middle of the sample range: 128 for unsigned 8-bit samples, 0 for wider
        // signed ones. Growing 10 frames of 16-bit stereo to 25 clears the 60 bytes from byte 40
        // on.
        std::memset(snd.SndData + oldBytes, snd.format.bitsPerSample == 8 ? 128 : 0,
                    static_cast<size_t>(newBytes - oldBytes));
        snd.frames = static_cast<int32_t>(totalFrames);
    });
}

void SndMakeSilence(SndRec& snd, int64_t frames, int32_t rate, int32_t channels, int32_t bits) {
    Monitored("SndBasic.SndMakeSilence", [&] {
        SndMakePcmFormat(snd.format, rate, channels, bits);
        // With no frames held, SndAddSilence fills from the first byte on, and a block that is
        // large enough is used again.
        snd.frames = 0;
        SndAddSilence(snd, frames);
    });
}

void SndJoin(SndRec& joinTo, const SndRec& snd) {
    Monitored("SndBasic.SndJoin", [&] {
        KivWaveFormat format = snd.format;
        const int64_t frames = SndCheckFormat(format) ? HeldFrames(snd, format.blockAlign) : 0;
        if (frames == 0) return;
        // Growing joinTo may move the very block that is being read, so a sound joined to itself
        // is appended from a copy.
        if (&joinTo == &snd) {
            Sound copy;
            SndMove(snd, *copy, 0, frames);
            SndJoin(joinTo, *copy);
            return;
        }
        Sound converted;
        const SndRec* appended = &snd;
        if (SndFormatCmp(joinTo.format, format) != 0) {
            if (HeldFrames(joinTo, joinTo.format.blockAlign) == 0) {
                joinTo.format = format;
            } else {
                SndConvert(snd, *converted, joinTo.format);
                appended = &*converted;
            }
        }
        const int64_t blockAlign = joinTo.format.blockAlign;
        const int64_t have = HeldFrames(joinTo, blockAlign);
        // Counted after the conversion, which changes the number of frames: 100 frames at 22050 Hz
        // become 200 at 44100 Hz.
        const int64_t added = HeldFrames(*appended, blockAlign);
        Reserve(joinTo, FrameBytes(have + added, blockAlign), 602, "SndBasic.SndJoin.join_to.sndData");
        std::memcpy(joinTo.SndData + have * blockAlign, appended->SndData, static_cast<size_t>(added * blockAlign));
        joinTo.frames = static_cast<int32_t>(have + added);
    });
}

void SndMove(const SndRec& src, SndRec& dest, int64_t first, int64_t count) {
    Monitored("SndBasic.SndMove", [&] {
        KivWaveFormat format = src.format;
        if (!SndCheckFormat(format)) return;
        const int64_t blockAlign = format.blockAlign;
        const int64_t frames = HeldFrames(src, blockAlign);
        if (frames == 0 || first >= frames) return;
        int64_t begin = 0;
        int64_t end = 0;
        // Of 100 frames, first -10 and count 30 give frames 0 to 19; first 90 and count 30 give
        // the last 10.
        FrameRange(frames, first, count, begin, end);
        Sound result;
        _sndalloc_(*result, (end - begin) * blockAlign, 603, "SndBasic.SndMove.dest");
        result->format = format;
        std::memcpy(result->SndData, src.SndData + begin * blockAlign, static_cast<size_t>((end - begin) * blockAlign));
        result->frames = static_cast<int32_t>(end - begin);
        // src has been read by now, so dest may be the same record.
        std::swap(dest, *result);
    });
}

void SndDelete(SndRec& snd, int64_t first, int64_t count) {
    Monitored("SndBasic.SndDelete", [&] {
        if (!SndCheckFormat(snd.format)) return;
        const int64_t blockAlign = snd.format.blockAlign;
        const int64_t frames = HeldFrames(snd, blockAlign);
        if (first >= frames) return;
        int64_t begin = 0;
        int64_t end = 0;
        const bool pastEnd = FrameRange(frames, first, count, begin, end);
        if (end == begin) return;
        // Nothing follows the range, so lowering the count is enough and the block keeps its size.
        if (pastEnd) {
            snd.frames = static_cast<int32_t>(begin);
            return;
        }
        // Source and target may overlap, hence memmove. Removing 30 frames from frame 20 of 100
        // moves the 50 frames from frame 50 down to frame 20 and leaves 70.
        std::memmove(snd.SndData + begin * blockAlign, snd.SndData + end * blockAlign,
                     static_cast<size_t>((frames - end) * blockAlign));
        snd.frames = static_cast<int32_t>(frames - (end - begin));
        _sndalloc_(snd, snd.frames * blockAlign, 604, "SndBasic.SndDelete.snd.sndData");
    });
}

}  // namespace kiv
