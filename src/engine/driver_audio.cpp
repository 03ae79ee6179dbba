// The audio step of the conversion driver: the sound is handed out in chunks that follow the
// video written so far, one second of sound for every second of video, and one second per turn
// once the video has ended.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/driver_pass.h"
#include "formats/ff_basic.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/errors.h"

namespace kiv {

namespace {

constexpr int32_t kSilenceRate = 8000;
constexpr int32_t kContinueReading = 1;
// Beyond any count of sample frames that a chunk can have.
constexpr double kMaxFrames = 0x1p62;

const SndRec& MemorySound(const ConPass& p) { return *static_cast<const SndRec*>(p.audioItem.data); }

// The block's rate; the time covered so far is taken over to it.
void SetAudioRate(ConPass& p, int64_t rate) {
    if (rate == p.audioRate) return;
    const double scale =
        p.audioRate > 0 && rate > 0 ? static_cast<double>(rate) / static_cast<double>(p.audioRate) : 0.0;
    p.audioCovered = std::llround(static_cast<double>(p.audioCovered) * scale);
    p.audioRate = rate;
}

// Sets the block up; false when its file could not be examined.
bool SetUpAudioBlock(ConPass& p) {
    ConSourceItem& item = p.audioItem;
    p.silence = item.kind == SourceKind::Silence || item.data == nullptr;
    QUniInfo info;
    int32_t frames = 0;
    int64_t rate = kSilenceRate;
    if (p.silence) {
        frames = 0;  // set from the block's length below
    } else if (item.kind == SourceKind::Memory) {
        rate = MemorySound(p).format.samplesPerSec;
        frames = MemorySound(p).SndData != nullptr ? MemorySound(p).frames : 0;
    } else {
        if (item.kind == SourceKind::Description) {
            info = *static_cast<const QUniInfo*>(item.data);
        } else if (!UniInfo(static_cast<const char*>(item.data), info, item.seqMax, item.allowMinus, FileScan{})) {
            p.unexamined = true;
            return false;
        }
        ConCheckSource_(p, info);
        UniOpen(p.audioSource, info);
        p.audioOpen = true;
        rate = std::llround(std::clamp(info.audio.sampleRate, 0.0, 4294967295.0));
        frames = info.audio.readable ? info.audio.sampleFrames : 0;
    }
    SetAudioRate(p, rate);
    const auto perSecond = static_cast<double>(rate);
    int32_t start = item.start;
    if (start == K_AUTO) start = item.startTime == K_AUTO_F ? 0 : FFCalcCount(perSecond, item.startTime);
    int32_t count = item.count;
    if (count == K_AUTO) {
        if (p.silence)
            count = FFCalcCount(perSecond, item.lengthTime);
        else
            count = item.lengthTime == K_AUTO_F ? frames : FFCalcCount(perSecond, item.lengthTime);
    }
    if (p.silence) frames = count;
    p.audioUsable = rate > 0 && frames > start && count > 0;
    if (!p.audioUsable) return true;
    item.start = ClampInt(start, 0, frames);
    item.count = ClampInt(count, 0, frames - item.start);
    p.audioPosition = p.audioTotal;
    p.audioTotal += item.count;
    return true;
}

// Fetches until a block is usable; false when the step is over for this turn.
bool FetchAudioBlock(ConPass& p, bool& result) {
    const ConConfig& config = Config();
    for (;;) {
        p.audioNeeded = false;
        config.audioSource(p.audioItem);
        if (p.audioItem.kind == SourceKind::Skip) return false;
        p.audioEnded = p.audioItem.end || ConGetState() == StopState::Keep;
        if (Stopped()) {
            result = false;
            return false;
        }
        if (p.audioEnded) return true;
        if (!SetUpAudioBlock(p)) {
            p.audioNeeded = true;
            p.audioItem.count = 0;
            return false;
        }
        if (p.audioUsable) return true;
        if (p.audioOpen) {
            p.audioOpen = false;
            UniClose(p.audioSource);
        }
        if (p.audioItem.kind == SourceKind::Memory || p.silence) return true;
    }
}

// Hands the chunk in the block sound to the audio function and writes what it gives; false when
// the pass is to stop.
bool HandOut(ConPass& p, bool last) {
    const SndRec* toWrite = &*p.block;
    if (Config().audioFunc != nullptr) {
        ConFuncRec rec{.sound = &*p.block, .spareSound = &*p.spareSound, .lastOfBlock = last};
        Config().audioFunc(rec);
        p.heldBack = !last;
        if (Stopped()) return false;
        toWrite = rec.resultSound;
    }
    if (p.audioOutput && toWrite != nullptr) ConWrite_(p, *p.audioOut, [&] { UniSndSave(p.audioOut->uni, *toWrite); });
    return true;
}

// Ends the block; false when the pass is to stop. A block that ends before the chunk that would
// have been its last gets what the audio function held back.
bool EndAudioBlock(ConPass& p) {
    if (std::exchange(p.heldBack, false) && !Stopped()) {
        p.block->frames = 0;
        HandOut(p, true);
    }
    if (p.audioOpen) {
        p.audioOpen = false;
        UniClose(p.audioSource);
    }
    p.audioNeeded = true;
    p.audioUsable = false;
    p.audioItem.count = 0;
    return !Stopped();
}

void LoadChunk(ConPass& p, int32_t n) {
    const ConSourceItem& item = p.audioItem;
    p.block->frames = 0;  // a load that delivers nothing leaves no earlier chunk behind
    if (p.silence) {
        SndMakeSilence(*p.block, n, kSilenceRate, 1, 8);
    } else if (item.kind == SourceKind::Memory) {
        SndMove(MemorySound(p), *p.block, item.start, n);
    } else {
        p.block->format = p.audioSource.audio.pcmFormat;
        UniSndLoad(p.audioSource, *p.block, item.start, n, kContinueReading);
    }
}

// A chunk whose failed load the host ignored: what was loaded, and silence for the rest of its
// time, so that the block goes on in step.
void CompleteChunk(ConPass& p, int32_t n) {
    KivWaveFormat format = p.block->format;
    if (SndCheckFormat(format) && p.block->frames < n) SndAddSilence(*p.block, n);
}

// Sample frames at the block's rate that the written video lasts and no chunk has covered yet.
// The video's length in samples is computed from the whole count of frames each time, so that no
// rounding piles up from chunk to chunk.
int64_t Owed(const ConPass& p) {
    const double fps = Config().fps;
    if (!p.videoOutput || fps <= 0.0) return 0;
    const double rate = p.audioRate > 0 ? static_cast<double>(p.audioRate) : 1.0;
    const double lasting = std::floor(static_cast<double>(p.videoOut.uni.currentFrame) * rate / fps);
    return static_cast<int64_t>(std::min(lasting, kMaxFrames)) - p.audioCovered;
}

bool AudioStep(ConPass& p) {
    bool result = true;
    if (p.audioNeeded && !FetchAudioBlock(p, result)) return result;
    const bool skip = p.audioItem.kind == SourceKind::Skip;
    const int64_t owed = Owed(p);
    // Before the first block the time is counted in whole seconds.
    const bool due = owed >= std::max<int64_t>(p.audioRate, 1);
    p.chunkDue = due;
    if (skip && (due || p.videoEnded)) p.audioNeeded = true;
    if (p.audioEnded || skip || (!due && !p.videoEnded && !p.cutNow)) return true;
    if (!p.audioUsable) return EndAudioBlock(p);
    const int64_t wanted = p.cutNow || !p.videoEnded ? std::max<int64_t>(owed, 0) : p.audioRate;
    if (p.cutNow && wanted < 1) {
        // The sound has reached the end of the video.
        ConSetState(StopState::Keep);
        return EndAudioBlock(p);
    }
    const auto n = static_cast<int32_t>(std::min<int64_t>(wanted, p.audioItem.count));
    if (n < 1) return true;
    const std::string path = p.silence || p.audioItem.kind == SourceKind::Memory ? "" : p.audioSource.fileName;
    const LoadOutcome outcome = ConLoad_(p, path, [&] { LoadChunk(p, n); });
    if (outcome == LoadOutcome::EndBlock) return EndAudioBlock(p);
    if (outcome == LoadOutcome::Ignored) CompleteChunk(p, n);
    const int32_t delivered = std::min(p.block->frames, n);
    if (delivered < 1) return EndAudioBlock(p);  // the source ended before its estimated length
    p.audioPosition += delivered;
    const bool cutHere = p.cutNow && delivered >= wanted;
    const bool last = cutHere || delivered < n || p.audioItem.count - delivered < 1;
    if (!HandOut(p, last)) return EndAudioBlock(p);
    p.audioCovered += delivered;
    if (cutHere) {
        ConSetState(StopState::Keep);
        return EndAudioBlock(p);
    }
    p.audioItem.start += delivered;
    p.audioItem.count -= delivered;
    if (last) return EndAudioBlock(p);
    return true;
}

}  // namespace

bool ConSnd_(ConPass& p) {
    return Monitored("ConForm.ConSnd_", [&] {
        if (p.audioEnded) return true;
        TimerStart(p.audioTimer);
        const bool result = AudioStep(p);
        p.audioSeconds += TimerElapsed(p.audioTimer);
        return result;
    });
}

}  // namespace kiv
