// Conversion between wave formats: the stream routines over the platform's audio layer, whole
// sounds, and the loader that reads and converts a source piece by piece.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/errors.h"
#include "media/sound.h"
#include "media/sound_frames.h"

namespace kiv {
namespace {

void RaisePlatform(AudioResult result) {
    if (result != AudioResult::Ok) SetError(group::kAudioPlatform, static_cast<int32_t>(result));
}

// The leading 18 bytes of a format chunk; a 16-byte chunk has no extra-size word.
KivWaveFormat HeadOf(std::span<const uint8_t> format) {
    // Starts zeroed, so that fields which a short chunk lacks read as 0.
    KivWaveFormat head{};
    if (!format.empty()) std::memcpy(&head, format.data(), std::min(format.size(), sizeof head));
    return head;
}

// A byte count from a floating-point estimate, nearest with halves to even; out of range it is
// a size that the allocator refuses.
int64_t RoundedBytes(double bytes) {
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // caught as well. The upper bound keeps the cast below within 64 bits.
    if (!(bytes >= 0 && bytes < 0x1p62)) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(std::nearbyint(bytes));
}

}  // namespace

void WaveConvertInit(WaveConvertRec& rec, std::span<const uint8_t> srcFormat, const KivWaveFormat& dstFormat) {
    Monitored("SndBasic.WaveConvertInit", [&] {
        // Destroys a stream that is still open before the new one is made, so a record never
        // carries decoder state from one source to the next.
        rec = WaveConvertRec{};
        RaisePlatform(AudioStream::Open(srcFormat, dstFormat, rec.stream));
    });
}

void WaveConvertDone(WaveConvertRec& rec) { rec = WaveConvertRec{}; }

int64_t WaveConvertSize(const WaveConvertRec& rec, int64_t srcBytes) {
    return Monitored("SndBasic.WaveConvertSize", [&] {
        if (rec.stream == nullptr) RaisePlatform(AudioResult::NotOpen);
        int64_t dstBytes = 0;
        RaisePlatform(rec.stream->Size(srcBytes, dstBytes));
        return dstBytes;
    });
}

bool WaveSuggestPcm(std::span<const uint8_t> format, KivWaveFormat& pcm) {
    // Filled and checked apart from pcm, which therefore changes only on success. The check also
    // recomputes the suggestion's block alignment and byte rate.
    KivWaveFormat suggested{};
    if (AudioSuggestPcm(format, suggested) != AudioResult::Ok || !SndCheckFormat(suggested)) return false;
    pcm = suggested;
    return true;
}

void WaveConvert(WaveConvertRec& rec, std::span<const uint8_t> src, std::span<uint8_t> dst, int64_t& outLen,
                 std::span<const uint8_t> srcFormat, const KivWaveFormat& dstFormat, bool end) {
    Monitored("SndBasic.WaveConvert", [&] {
        outLen = 0;
        // An empty source passes only at the end, where the decoder still has to give up what it
        // holds. An empty dst returns before the stream is asked for anything, so a caller that
        // wants that remainder must offer room.
        if (dst.empty() || (src.empty() && !end)) return;
        // Equal formats are copied without touching the stream, which need not be open for this.
        if (SndFormatCmp(HeadOf(srcFormat), dstFormat) == 0) {
            if (dst.size() < src.size()) SetError(AudioError::ConversionWave);
            if (!src.empty()) std::memcpy(dst.data(), src.data(), src.size());
            outLen = static_cast<int64_t>(src.size());
            return;
        }
        // The stream decodes and converts in one step, so a compressed source reaches any PCM
        // format without a buffer between the two.
        if (rec.stream == nullptr) RaisePlatform(AudioResult::NotOpen);
        RaisePlatform(rec.stream->Convert(src, dst, end, outLen));
    });
}

// The result refers to snd or to spare, so both must outlive its use.
const SndRec& SndInFormat(const SndRec& snd, const KivWaveFormat& format, SndRec& spare) {
    if (SndFormatCmp(snd.format, format) == 0) return snd;
    SndConvert(snd, spare, format);
    return spare;
}

void SndConvert(const SndRec& src, SndRec& dest, const KivWaveFormat& format, int64_t first) {
    Monitored("SndBasic.SndConvert", [&] {
        KivWaveFormat source = src.format;
        const int64_t frames = SndCheckFormat(source) ? HeldFrames(src, source.blockAlign) : 0;
        // An empty source returns before the target format is checked, and leaves dest as it was.
        if (frames == 0) return;
        KivWaveFormat target = format;
        if (!SndCheckFormat(target)) SetError(AudioError::Conversion);
        const int64_t srcBytes = frames * source.blockAlign;
        WaveConvertRec conv;
        WaveConvertInit(conv, FormatBytes(source), target);
        // Must come before the size is asked and the first step is made, as the result's length
        // depends on where the part begins. From 44100 to 22050 Hz, a part from frame 10 on yields
        // the longer sound's frames from 5 on.
        conv.stream->StartAt(first);
        // The exact size of the result, and room for one frame when the sound shrinks to none.
        const int64_t capacity = std::max<int64_t>(WaveConvertSize(conv, srcBytes), target.blockAlign);
        Sound result;
        _sndalloc_(*result, capacity, 611, "SndBasic.SndConvert.dest");
        int64_t produced = 0;
        WaveConvert(conv, {src.SndData, static_cast<size_t>(srcBytes)},
                    {result->SndData, static_cast<size_t>(capacity)}, produced, FormatBytes(source), target, true);
        WaveConvertDone(conv);
        result->format = target;
        result->frames = static_cast<int32_t>(produced / target.blockAlign);
        // dest is replaced only after the whole conversion, so it may be the same record as src;
        // its old block goes to result, which frees it.
        std::swap(dest, *result);
    });
}

void SndConvertPiece(SndStream& stream, const SndRec& src, SndRec& dest, const KivWaveFormat& format, bool last) {
    Monitored("SndBasic.SndConvertPiece", [&] {
        KivWaveFormat source = src.format;
        const int64_t frames = SndCheckFormat(source) ? HeldFrames(src, source.blockAlign) : 0;
        KivWaveFormat target = format;
        if (!SndCheckFormat(target)) SetError(AudioError::Conversion);
        const bool same = SndFormatCmp(stream.from, source) == 0 && SndFormatCmp(stream.to, target) == 0;
        // A piece without frames neither opens nor reopens the stream, so an empty last piece
        // still reaches the converter that holds the remainder of the pieces before it.
        if (frames > 0 && (stream.conv.stream == nullptr || !same)) {
            WaveConvertInit(stream.conv, FormatBytes(source), target);
            stream.from = source;
            stream.to = target;
        }
        Sound result;
        if (stream.conv.stream != nullptr) {
            const int64_t srcBytes = frames * source.blockAlign;
            // Room for at least one frame, because WaveConvert does nothing with an empty dst and
            // the last piece would then not draw out what is held back.
            const int64_t capacity = std::max<int64_t>(WaveConvertSize(stream.conv, srcBytes), target.blockAlign);
            _sndalloc_(*result, capacity, 614, "SndBasic.SndConvertPiece.dest");
            int64_t produced = 0;
            // The source format is the one that the stream was opened with: an empty closing piece
            // may carry no valid format of its own.
            WaveConvert(stream.conv, {src.SndData, static_cast<size_t>(srcBytes)},
                        {result->SndData, static_cast<size_t>(capacity)}, produced, FormatBytes(stream.from), target,
                        last);
            result->frames = static_cast<int32_t>(produced / target.blockAlign);
        }
        // Set even when no stream was opened: dest is then an empty sound in the target format.
        result->format = target;
        // Closes the stream and forgets both formats, so that the next piece with frames starts a
        // new sound.
        if (last) stream = SndStream{};
        std::swap(dest, *result);
    });
}

namespace {

// The most frames that one load passes over.
constexpr int64_t kSkipFrames = int64_t{1} << 16;

// Reads and converts pieces of the source until the load has want bytes or the source ends;
// returns the bytes in snd. When the reader has no more data, the stream gives what its decoder
// still holds.
int64_t LoadPieces(WaveConvertRec& conv, SndLoadRec& sl, SndRec& snd, int64_t done, int64_t want,
                   const SndReadProc& readProc) {
    const double blockAlign = sl.outFormat.blockAlign;
    Buffer<uint8_t> raw;
    do {
        int64_t units = 0;
        int64_t bytes = 0;
        readProc(raw, want - done, units, bytes);
        const bool ended = units <= 0 || bytes <= 0;
        // An empty buffer means that no piece was converted since the loader was set up or moved,
        // so the decoder holds nothing to draw out. Otherwise the buffer of the piece before
        // receives the remainder.
        if (ended && sl.SndData.empty()) {
            sl.exhausted = true;
            break;
        }
        if (!ended) {
            sl.unitsRead += units;
            // Twice the estimated output, as a piece may give more than the average: 1000 units at
            // 0.5 frames each and 4 bytes per frame get 4000 bytes.
            sl.SndData.Allocate(RoundedBytes(static_cast<double>(units) * sl.framesPerUnit * blockAlign * 2.0), 612,
                                "SndBasic.SndLoad.sl.SndData");
        }
        // When the unit count reaches the total, the piece just read is already converted as the
        // last one, and no further read is needed to find the end.
        sl.exhausted = ended || sl.unitsRead >= sl.unitsTotal;
        const auto piece =
            ended ? std::span<const uint8_t>() : raw.span().first(static_cast<size_t>(std::min(bytes, raw.size())));
        int64_t produced = 0;
        WaveConvert(conv, piece, sl.SndData.span(), produced, sl.InFormat.span(), sl.outFormat, sl.exhausted);
        sl.end = produced;
        // What the load cannot take stays in the buffer: with 5000 bytes produced and 3000 needed,
        // end is 5000 and position 3000. The loop goes round only when all was taken, so the next
        // pass overwrites nothing undelivered.
        const int64_t taken = std::min(produced, want - done);
        if (taken > 0) std::memcpy(snd.SndData + done, sl.SndData.data(), static_cast<size_t>(taken));
        done += taken;
        // Kept up to date in every pass, so that a failure in a later read leaves the frames
        // delivered so far counted in snd.
        snd.frames = static_cast<int32_t>(done / sl.outFormat.blockAlign);
        sl.position = taken;
    } while (done < want && !sl.exhausted);
    return done;
}

}  // namespace

void SndLoad(WaveConvertRec& conv, SndLoadRec& sl, SndRec& snd, int64_t count, const SndReadProc& readProc) {
    Monitored("SndBasic.SndLoad", [&] {
        const int64_t blockAlign = sl.outFormat.blockAlign;
        const int64_t want = FrameBytes(count, blockAlign);
        _sndalloc_(snd, want, 613, "SndBasic.SndLoad.sh");
        // Set after the allocation, which clears a record without a registered block.
        snd.format = sl.outFormat;
        // The surplus of the load before goes first. With end 5000, position 3000 and 1500 bytes
        // wanted, the load is met from the buffer alone and position becomes 4500.
        int64_t done = std::clamp<int64_t>(sl.end - sl.position, 0, want);
        if (done > 0) std::memcpy(snd.SndData, sl.SndData.data() + sl.position, static_cast<size_t>(done));
        snd.frames = static_cast<int32_t>(done / blockAlign);
        if (done == want) {
            sl.position += want;
        } else {
            sl.end = 0;
            sl.position = 0;
            // An exhausted source is not read again; the load then delivers only the surplus.
            if (!sl.exhausted) done = LoadPieces(conv, sl, snd, done, want, readProc);
        }
        snd.frames = static_cast<int32_t>(done / blockAlign);
        if (sl.position == sl.end) {
            sl.end = 0;
            sl.position = 0;
        }
    });
}

void SndLoadAtPosition(WaveConvertRec& conv, SndLoadRec& sl, SndRec& snd, int64_t count, const SndReadProc& readProc) {
    // Set for the whole load and cleared in the last line, so that an exception from anywhere
    // between leaves it set and SndLoadContinues answers false.
    sl.interrupted = true;
    if (sl.reopen) {
        WaveConvertInit(conv, sl.InFormat.span(), sl.outFormat);
        sl.reopen = false;
    }
    // What is passed over is loaded a piece at a time, however far a seek went.
    for (Sound skipped; sl.skipFrames > 0;) {
        // Skipping 150000 frames takes loads of 65536, 65536 and 18928 frames. They must be
        // decoded, not jumped over, since the converter's state depends on them.
        SndLoad(conv, sl, *skipped, std::min(sl.skipFrames, kSkipFrames), readProc);
        // A load without frames means that the source ended before the target; dropping the rest
        // of the skip ends the loop.
        sl.skipFrames = skipped->frames > 0 ? sl.skipFrames - skipped->frames : 0;
    }
    SndLoad(conv, sl, snd, count, readProc);
    // Advances by what was delivered, which is less than count at the end of the source.
    sl.outPosition += snd.frames;
    sl.interrupted = false;
}

void SndLoadSkipTo(SndLoadRec& sl, int64_t position) {
    // Added, not assigned, because an earlier skip may still be pending: from frame 100, moves to
    // 150 and then 180 leave 80 frames to pass over.
    sl.skipFrames += std::max<int64_t>(position - sl.outPosition, 0);
    sl.outPosition = position;
}

void SndLoadMoveTo(WaveConvertRec& conv, SndLoadRec& sl, int64_t position, int64_t units, bool atEnd) {
    sl.unitsRead = units;
    sl.outPosition = position;
    // The unit's first output frame is cut to a whole number: unit 3 at 500.5 frames per unit
    // starts at frame 1501, so position 1600 leaves 99 frames to pass over.
    sl.skipFrames =
        atEnd ? 0
              : std::max<int64_t>(
                    position - static_cast<int64_t>(std::trunc(static_cast<double>(units) * sl.framesPerUnit)), 0);
    sl.end = 0;
    sl.position = 0;
    // The empty buffer also tells LoadPieces that nothing has been decoded since the move.
    sl.SndData.Free();
    sl.exhausted = atEnd;
    sl.interrupted = false;
    WaveConvertDone(conv);
    // Opening is left to the next load, so several moves in a row open no conversion.
    sl.reopen = true;
}

}  // namespace kiv
