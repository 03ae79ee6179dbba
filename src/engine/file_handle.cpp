/*
 * Backs a file handle with the universal handle in file.uni and lets the state tell whether that
 * one exists. A source is opened at once from its examination. An output starts as a set of
 * defaults that the setters change; MFileStartOutput then settles them and creates the universal
 * handle. It has to run before MFileSaveSound, which writes to file.uni without looking at the
 * state. A format id of 0 marks a part that the output does not carry.
 */
#include "engine/file_handle.h"

#include <algorithm>

#include "engine/conversion_record.h"
#include "engine/output_settings.h"
#include "engine/readable.h"
#include "formats/descriptors.h"
#include "formats/mvi_file.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/errors.h"
#include "foundation/misc.h"
#include "media/sound.h"
#include "media/sound_frames.h"

namespace kiv {

namespace {

constexpr int32_t kVideoWidth = 320;
constexpr int32_t kVideoHeight = 240;
constexpr int32_t kVideoBpp = 24;
constexpr double kVideoFps = 30.0;
// The sample frames that one read may ask for: a larger count is read piece by piece.
constexpr int32_t kSoundPiece = 1 << 20;

int32_t Keep(int32_t value, int32_t current) { return value == K_AUTO ? current : value; }

// An AVI codec that accepts no picture of the output's size and depth leaves the depth K_AUTO,
// with its error recorded, or 0.
void CheckDepth(const KivFileRec& file) {
    if (file.videoFormatId == 0 || (file.videoSettings.depth != K_AUTO && file.videoSettings.depth > 0)) return;
    // The general error is set only when nothing is on record; otherwise the recorded group and
    // code are set again, so that the earlier reason is kept.
    if (NoError()) SetError(MovieError::NotSupported);
    SetError(GetErrorGroup(), GetErrorCode());
}

}  // namespace

Owned<KivFileRec> MFileOpen(const QUniInfo& info) {
    return Monitored("KivMain.MFileOpen", [&] {
        Owned<KivFileRec> file;
        if (info.scanAborted) SetError(MovieError::CannotOpen);
        if (!VideoReadable(info) && !AudioReadable(info)) return file;
        file = MemNew<KivFileRec>(5101, "KivMain.KivFileOpen.fileP");
        UniOpen(file->uni, info);
        // Set only after UniOpen has returned, because MFileClose goes by it to decide whether
        // there is a universal handle to close.
        file->state = FileState::Open;
        return file;
    });
}

Owned<KivFileRec> MFileCreate(const std::string& name) {
    return Monitored("KivMain.MFileCreate", [&] {
        Owned<KivFileRec> file = MemNew<KivFileRec>(5103, "KivMain.KivFileCreate.fileP");
        file->fileName = name;
        const int32_t id = _KivGetFileSaveID(name);
        // A name that gives no format leaves the flags 0, so both tests below fail and the handle
        // carries neither pictures nor sound.
        const int32_t flags = id == K_AUTO ? 0 : FFGetFlags(id, DescTable::Write);
        FFSaveReset(file->videoSettings, kVideoSettings);
        if (TestBits(flags, KIV_FILE_IMAGES)) {
            file->videoFormatId = id;
            FFSaveSetFormat(file->videoSettings, id);
            file->width = kVideoWidth;
            file->height = kVideoHeight;
            file->bpp = kVideoBpp;
            file->fps = kVideoFps;
        }
        FFSaveReset(file->audioSettings, kAudioSettings);
        if (TestBits(flags, KIV_FILE_AUDIO)) {
            file->audioFormatId = id;
            FFSaveSetFormat(file->audioSettings, id);
            SndMakePcmFormat(file->waveFormat, 44100, 2, 16);
        }
        return file;
    });
}

// The settings take the output's format only when the output carries that part: a video setting
// on a sound file would otherwise take the sound's writer away.
bool MFileSetVideoFormat(KivFileRec& file, int32_t resX, int32_t resY, int32_t bpp, double fps) {
    const bool keepFps = SameFloat(fps, K_AUTO_F);
    if ((resX != K_AUTO && resX < 1) || (resY != K_AUTO && resY < 1) || (bpp != K_AUTO && !ImgDepthSupported(bpp)) ||
        (!keepFps && !(fps > 0)))
        return false;
    if (file.videoFormatId != 0) FFSaveSetFormat(file.videoSettings, file.videoFormatId);
    // On a new picture output, a resX of 640 with K_AUTO for the rest gives 640 x 240 at 24 bits
    // and 30 frames per second.
    file.width = Keep(resX, file.width);
    file.height = Keep(resY, file.height);
    file.bpp = Keep(bpp, file.bpp);
    if (!keepFps) file.fps = fps;
    return true;
}

void MFileSetVideoCodec(KivFileRec& file, int32_t codec, int32_t quality, int32_t kBps, int32_t maxKBps,
                        int32_t minKBps, bool constant, int32_t aspectRatio) {
    FFSaveRec& settings = file.videoSettings;
    if (file.videoFormatId != 0) FFSaveSetFormat(settings, file.videoFormatId);
    if (codec != K_AUTO) FFSaveSetCodec(settings, codec);
    if (quality != K_AUTO) FFSaveSetQuality(settings, quality);
    // The bounds and the constant flag count only along with a kBps value; with K_AUTO there they
    // are ignored.
    if (kBps != K_AUTO) FFSaveSetByteRate(settings, kBps, maxKBps, minKBps, constant);
    if (aspectRatio != K_AUTO) FFSaveSetMpegAsr(settings, aspectRatio);
}

bool MFileSetAudioFormat(KivFileRec& file, int32_t sampleRate, int32_t channels, int32_t bits, int32_t kBps) {
    const KivWaveFormat& current = file.waveFormat;
    const int32_t rate = Keep(sampleRate, static_cast<int32_t>(current.samplesPerSec));
    const int32_t count = Keep(channels, current.channels);
    const int32_t depth = Keep(bits, current.bitsPerSample);
    KivWaveFormat format{};
    // Built apart from the handle's format, so that a refusal leaves that one as it was. Depths of
    // 8, 16, 24 and 32 pass the range tests; 12 fails as no multiple of 8.
    SndMakePcmFormat(format, rate, count, depth);
    if (rate < 1 || count < 1 || count > UINT16_MAX || depth < 8 || depth > 32 || depth % 8 != 0 ||
        !SndCheckFormat(format))
        return false;
    if (file.audioFormatId != 0) FFSaveSetFormat(file.audioSettings, file.audioFormatId);
    file.waveFormat = format;
    if (kBps != K_AUTO) FFSaveSetByteRate(file.audioSettings, kBps, kBps, kBps, false);
    return true;
}

void MFileStartOutput(KivFileRec& file) {
    Monitored("KivMain._KivFileCheckCreate", [&] {
        FFSavePrepare(file.videoSettings, file.width, file.height, file.bpp, file.audioSettings, file.waveFormat,
                      file.waveFormat);
        // Comes before UniCreate, so that a missing depth is reported before a universal handle
        // exists.
        CheckDepth(file);
        file.width = file.videoSettings.width;
        file.height = file.videoSettings.height;
        file.bpp = file.videoSettings.depth;
        UniCreate(file.uni, file.fileName);
        // Set ahead of the two calls below, so that MFileClose still closes the universal handle
        // if one of them fails.
        file.state = FileState::Open;
        UniSetFps(file.uni, file.fps);
        UniSetSaveSettings(file.uni, file.videoSettings);
    });
}

void MFileSaveSound(KivFileRec& file, const SndRec& snd) {
    Monitored("KivMain.MFileSaveSound", [&] {
        const uint32_t from = snd.format.samplesPerSec;
        const uint32_t to = file.waveFormat.samplesPerSec;
        // The count is in frames at the incoming rate, so it holds for one pair of rates only; a
        // change of either starts it again from 0.
        if (from != file.savedFromRate || to != file.savedToRate) {
            file.savedFromRate = from;
            file.savedToRate = to;
            file.savedFrames = 0;
        }
        Sound converted;
        // A handle without sound refuses it as it is.
        const bool convert = file.audioFormatId != 0 && SndFormatCmp(snd.format, file.waveFormat) != 0;
        // 100 frames going from 44100 to 8000 last about 18.14 output frames, so the next piece
        // begins between two of them; savedFrames, by then 100, carries that position over.
        if (convert) SndConvert(snd, *converted, file.waveFormat, file.savedFrames);
        UniSndSave(file.uni, convert ? *converted : snd);
        file.savedFrames += HeldFrames(snd, snd.format.blockAlign);
    });
}

void MFileSndLoad(KivFileRec& file, SndRec& snd, int32_t start, int32_t count) {
    Monitored("KivMain.MFileSndLoad", [&] {
        if (count <= kSoundPiece) {
            if (count > 0) {
                UniSndLoad(file.uni, snd, start, count, mvi_flags::kSequential);
                return;
            }
            if (!file.uni.audio.readable) SetError(MovieError::NotSupported);
            SndFree(snd);
            snd.format = file.uni.audio.pcmFormat;
            return;
        }
        Sound whole;
        Sound piece;
        // A count of 2500000 is read as 1048576, 1048576 and 402848 frames. The sums are 64-bit,
        // and the loop ends before the start of a piece leaves the 32-bit range.
        for (int64_t done = 0; done < count && int64_t{start} + done <= INT32_MAX;) {
            const auto want = static_cast<int32_t>(std::min<int64_t>(count - done, kSoundPiece));
            UniSndLoad(file.uni, *piece, static_cast<int32_t>(start + done), want, mvi_flags::kSequential);
            if (whole->SndData == nullptr) whole->format = piece->format;
            SndJoin(*whole, *piece);
            done += piece->frames;
            // A short piece means the end of the sound. As want is at least 1, an empty piece ends
            // the loop too, which would otherwise ask for the same place again and again.
            if (piece->frames < want) break;
        }
        // The caller's sound is given up only now, so a failure while the pieces are read leaves
        // it alone. SndClear then empties whole, since snd has taken over its record.
        SndFree(snd);
        snd = *whole;
        SndClear(*whole);
    });
}

void MFileClose(KivFileRec& file) {
    Monitored("KivMain.MFileClose", [&] {
        // A created handle that was never started has nothing to close. Going back to Unwritten
        // makes a second call do nothing.
        if (file.state != FileState::Unwritten) UniClose(file.uni);
        file.state = FileState::Unwritten;
    });
}

}  // namespace kiv
