// Sound handles: allocation, copies, format conversion and the host's sample buffers.
#include <algorithm>
#include <cstring>

#include "api/export_frame.h"
#include "api/file_handle.h"
#include "api/handles.h"
#include "engine/file_handle.h"
#include "formats/mvi_file.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/memory.h"
#include "media/sound.h"

using namespace kiv;

namespace {

// Gives nullptr for a handle that is not a live sound, so callers test the result before they
// touch a field.
SndRec* LiveSound(SndRec* snd) { return Live(HandleKind::Sound, snd, kNoSound); }
const SndRec* LiveSound(const SndRec* snd) { return Live(HandleKind::Sound, snd, kNoSound); }

// A PCM format that its fields hold; anything else is refused.
bool PcmFormat(KivWaveFormat& format, int32_t rate, int32_t channels, int32_t bits) {
    // Refuse runs only when SndPcmFormat fails, and its value becomes the result, so callers can
    // leave at once on false.
    return SndPcmFormat(format, rate, channels, bits) || Refuse("unsupported sound format");
}

// The bytes of a sound's samples that its block holds.
int64_t SampleBytes(const SndRec& snd) {
    // Bits are rounded up to whole bytes: 100 frames of 2 channels at 12 bits take 100 * 2 * 2 =
    // 400. Starting from int64_t keeps the product from overflowing 32 bits.
    const int64_t bytes = int64_t{snd.frames} * snd.format.channels * ((snd.format.bitsPerSample + 7) / 8);
    // The fields may claim more than the block holds; the limit keeps copies inside it, and a
    // negative frame count gives 0.
    return std::clamp<int64_t>(bytes, 0, MemSize(snd.SndData));
}

}  // namespace

extern "C" {

KIV_API SndRec* KivSndAlloc(void) {
    return Exported("KivMain.KivSndAlloc", [] {
        return NewHandle<SndRec>(HandleKind::Sound, 5538, "KivMain.KivSndAlloc.sndP", [](SndRec&) {});
    });
}

KIV_API void KivSndFree(SndRec* mSnd) {
    Exported(
        "KivMain.KivSndFree",
        [&] {
            // The local owner holds the record until the if statement ends, so SndFree can still
            // reach the samples through it. A handle that is no sound gives null, and nothing is
            // freed.
            if (const Owned<SndRec> snd = TakeHandle(HandleKind::Sound, mSnd, kNoSound)) SndFree(*snd);
        },
        Snd("mSnd", mSnd));
}

KIV_API int32_t KivSndLoad(SndRec* mSnd, KivFileRec* mFile, int32_t startSample, int32_t numSamples) {
    return ExportedCode(
        "KivMain.KivSndLoad",
        [&] {
            KivFileRec* file = LiveOrNil(HandleKind::File, mFile, kFileNotOpen);
            SndRec* snd = LiveOrNil(HandleKind::Sound, mSnd, kNoSound);
            // The null tests come first because FileForReading is given the dereferenced file.
            if (file == nullptr || snd == nullptr || !FileForReading(*file)) return;
            // Zero passes for both values; only negative ones are refused, before the loader sees
            // them.
            if (startSample < 0 || numSamples < 0) {
                Refuse("negative sample position or count");
                return;
            }
            MFileSndLoad(*file, *snd, startSample, numSamples);
            // Comes after the load, so the trace gets the sound as MFileSndLoad left it.
            TraceAfter(Snd("mSnd", snd));
        },
        Snd("mSnd", mSnd), Ptr("mFile", mFile), Int("startSample", startSample), Int("numSamples", numSamples));
}

KIV_API int32_t KivSndSave(SndRec* mSnd, KivFileRec* mFile) {
    return ExportedCode(
        "KivMain.KivSndSave",
        [&] {
            KivFileRec* file = LiveOrNil(HandleKind::File, mFile, kFileNotCreated);
            const SndRec* snd = LiveOrNil(HandleKind::Sound, mSnd, kNoSound);
            if (file == nullptr || snd == nullptr || !FileForWriting(*file)) return;
            // Runs only when both handles and the file's mode have passed, so a refused call never
            // takes this step on the file.
            _KivFileCheckCreate(*file);
            MFileSaveSound(*file, *snd);
        },
        Snd("mSnd", mSnd), Ptr("mFile", mFile));
}

KIV_API void KivSndCopy(SndRec* mSndDest, const SndRec* mSndSrc) {
    Exported(
        "KivMain.KivSndCopy",
        [&] {
            const SndRec* src = LiveOrNil(HandleKind::Sound, mSndSrc, kNoSound);
            // The destination is looked up only when the source is live, so the one test of dst
            // below covers both handles.
            SndRec* dst = src != nullptr ? LiveSound(mSndDest) : nullptr;
            // An empty source leaves the destination as it was instead of emptying it.
            if (dst == nullptr || SampleBytes(*src) == 0) return;
            SndMove(*src, *dst, 0, src->frames);
            TraceAfter(Snd("mSndDest", dst));
        },
        Snd("mSndSrc", mSndSrc));
}

KIV_API void KivSndResample(SndRec* mSnd, int32_t sampleRate, int32_t channels, int32_t bits) {
    Exported(
        "KivMain.KivSndResample",
        [&] {
            SndRec* snd = LiveOrNil(HandleKind::Sound, mSnd, kNoSound);
            KivWaveFormat format{};
            if (snd == nullptr || !PcmFormat(format, sampleRate, channels, bits)) return;
            // SndConvert writes into the same record that supplies the samples, so it reads from a
            // temporary copy, which goes when the lambda ends.
            Sound source;
            SndMove(*snd, *source, 0, snd->frames);
            SndConvert(*source, *snd, format);
            TraceAfter(Snd("mSnd", snd));
        },
        Snd("mSnd", mSnd), Int("sampleRate", sampleRate), Int("channels", channels), Int("bits", bits));
}

// totalBytes is frames times blockAlign: 1000 frames of 16-bit stereo give 4000. sndPtr receives
// the address of the sound's own samples, not a copy, so it stops being valid once KivSndFree or
// KivSndSetSamples releases them.
KIV_API void KivSndGetInfo(const SndRec* mSnd, int32_t* sampleRate, int32_t* channels, int32_t* bits,
                           int32_t* totalBytes, uint8_t** sndPtr) {
    Exported(
        "KivMain.KivSndGetInfo",
        [&] {
            const SndRec* snd = LiveSound(mSnd);
            // All five outputs are required: one null pointer ends the call before any of them is
            // written.
            if (snd == nullptr || !Given(sampleRate) || !Given(channels) || !Given(bits) || !Given(totalBytes) ||
                !Given(sndPtr)) {
                return;
            }
            *sampleRate = static_cast<int32_t>(snd->format.samplesPerSec);
            *channels = snd->format.channels;
            *bits = snd->format.bitsPerSample;
            *totalBytes = static_cast<int32_t>(int64_t{snd->frames} * snd->format.blockAlign);
            *sndPtr = snd->SndData;
            TraceAfter(Int("sampleRate", *sampleRate));
            TraceAfter(Int("channels", *channels));
            TraceAfter(Int("bits", *bits));
            TraceAfter(Int("totalBytes", *totalBytes));
            TraceAfter(Ptr("sndPtr", *sndPtr));
        },
        Snd("mSnd", mSnd));
}

// There is no parameter for the buffer's size, so the host must provide room for as many bytes as
// SampleBytes gives.
KIV_API void KivSndGetSamples(const SndRec* mSnd, void* sndPtr) {
    Exported(
        "KivMain.KivSndGetSamples",
        [&] {
            const SndRec* snd = LiveSound(mSnd);
            if (snd == nullptr || !Given(sndPtr)) return;
            const int64_t bytes = SampleBytes(*snd);
            if (bytes > 0) std::memcpy(sndPtr, snd->SndData, static_cast<size_t>(bytes));
        },
        Snd("mSnd", mSnd), Ptr("sndPtr", sndPtr));
}

// Builds the new sound completely in a local record and exchanges it at the end, so a refusal or a
// failed allocation leaves the old samples in place.
KIV_API void KivSndSetSamples(SndRec* mSnd, int32_t frames, int32_t sampleRate, int32_t channels, int32_t bits,
                              const void* sndPtr) {
    Exported(
        "KivMain.KivSndSetSamples",
        [&] {
            SndRec* snd = LiveSound(mSnd);
            KivWaveFormat format{};
            if (snd == nullptr || !PcmFormat(format, sampleRate, channels, bits)) return;
            if (frames < 0) {
                Refuse("negative sample count");
                return;
            }
            const int64_t bytes = int64_t{frames} * format.blockAlign;
            Sound result;
            // Zero frames are allowed: the sound then gets the new format without samples, and
            // sndPtr may be null.
            if (bytes > 0) {
                if (!Given(sndPtr)) return;
                _sndalloc_(*result, bytes, 5561, "KivMain.KivSndSetSamples.sndP^");
                // Copied before the old samples are freed, so sndPtr may point into this same
                // sound, as the pointer from KivSndGetInfo does.
                std::memcpy(result->SndData, sndPtr, static_cast<size_t>(bytes));
            }
            result->format = format;
            result->frames = frames;
            // The old samples are released first; the swap then puts the new contents into the
            // record whose address the host holds. The local keeps only what SndFree left.
            SndFree(*snd);
            std::swap(*snd, *result);
            TraceAfter(Snd("mSnd", snd));
        },
        Snd("mSnd", mSnd), Int("sampleRate", sampleRate), Int("channels", channels), Int("bits", bits),
        Ptr("sndPtr", sndPtr));
}

}  // extern "C"
