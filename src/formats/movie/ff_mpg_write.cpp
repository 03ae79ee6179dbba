// MPEG writing: the elementary streams of a movie or sound file, and their multiplexing.
#include <algorithm>
#include <utility>

#include "formats/ff_basic.h"
#include "formats/movie/ff_mpg.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/misc.h"
#include "media/sound.h"
#include "media/sound_frames.h"

namespace kiv {
namespace {

using namespace mpeg_type;

constexpr int32_t kBlock = 16;  // the encoders take whole macroblocks

// The stream started first is written to the output's name, the second to a temporary file.
std::string StreamName(MpgData& d, bool second, MpgTempKind kind) {
    if (!second) {
        // An earlier file of the output's name is deleted as soon as the first stream starts,
        // before anything is encoded.
        FDelete(d.fileName);
        return d.fileName;
    }
    // One temporary file is enough, as a movie has at most two streams. The record owns it until
    // Release, so it also goes when writing is given up.
    if (!d.streamTemp.Create(GetTempFolder(), kind)) SetError(MovieError::CannotCreate);
    return d.streamTemp.name();
}

void StartVideo(MpgData& d, const Qimg& frame) {
    // The type codes are ordered, with MPEG-1 and VCD lowest, so this picks the MPEG-2 kinds.
    d.secondEncoder = d.type > kVcd;
    d.videoName = StreamName(d, d.audioEncoder != nullptr, MpgTempKind::Video);
    // The MPEG-2 kinds and high quality go to one encoder and everything else to the other. The
    // first takes the frame rate as a table code, the second as a number; MpgCreate derives both
    // from the same rate.
    std::unique_ptr<MpegVideoStream> encoder =
        d.secondEncoder || d.highQuality
            ? bbmpeg_create(d.videoName, frame.width, frame.height, d.rateCode, d.type)
            : ffmpeg_video_create(d.videoName, frame.width, frame.height, d.standardRate, d.type);
    if (!encoder) SetError(MovieError::CannotCreate);
    // Both encoders take the asked rates; VCD keeps its own.
    encoder->SetBitRate(d.bitRate, d.minRate, d.maxRate, d.vbr);
    encoder->SetAspectRatio(d.aspectRatio);
    d.width = frame.width;
    d.height = frame.height;
    // The encoder is stored last. A failure above leaves videoEncoder empty, so MpgClose does not
    // count a stream that never started.
    d.videoEncoder = std::move(encoder);
}

void StartAudio(MpgData& d, const KivWaveFormat& source, int32_t type) {
    KivWaveFormat format{};
    MpgAudioFormat(source, format, type);
    // The stream is the second one if video has already started. The order of the first MpgImgSave
    // and the first MpgSndSave thus decides which stream goes to the temporary file.
    d.audioName = StreamName(d, d.videoEncoder != nullptr, MpgTempKind::Audio);
    std::unique_ptr<MpegAudioStream> encoder =
        ffmpeg_audio_create(d.audioName, static_cast<int32_t>(format.samplesPerSec), format.channels, d.audioFlag);
    if (!encoder) SetError(MovieError::CannotCreate);
    // The rate is fitted to the channels of the encoder's format, not the source's: 224 kbit/s
    // asked for mono sound becomes 192000 bit/s.
    encoder->SetBitRate(int64_t{MpgLayerIIRate(d.audioBitRate, format.channels)} * 1000);
    // Each later sound is converted to this format by MpgSndSave, whatever its own format is.
    d.waveFormat = format;
    d.audioEncoder = std::move(encoder);
}

// Removes a file on the way out of a failure, whose error it leaves in place.
void Discard(const std::string& name) {
    MonProtectNext();
    Monitored("FF_MPG.MpgDiscard_", [&] { FDelete(name); });
}

}  // namespace

void MpgCreate(MpgFile& rec, const std::string& name, double fps, int32_t frames, int32_t audioFlag) {
    Monitored("FF_MPG.MpgCreate", [&] {
        MpgData& d = rec.d;
        // No file is touched here. The streams start with the first frame or sound, because the
        // encoders need its size or format.
        d = MpgData{};
        d.writing = true;
        d.fileName = name;
        // This is the number announced by the caller. Saving frames counts in currentFrame and
        // does not change it.
        d.frameCount = std::max(frames, 0);
        const MpgSettings& s = MpgGetSettings();
        d.type = MpgEffectiveType(s.type);
        d.rateCode = MpgFrameRateCode(fps);
        d.standardRate = kMpgFrameRates[static_cast<size_t>(d.rateCode)];
        d.aspectRatio = s.aspectRatio;
        d.bitRate = s.bitRate;
        d.minRate = s.minRate;
        d.maxRate = s.maxRate;
        d.vbr = s.vbr;
        d.highQuality = s.highQuality;
        d.audioBitRate = s.audioBitRate;
        d.audioFlag = audioFlag != 0 ? 1 : 0;
    });
}

void MpgImgSave(MpgFile& rec, const Qimg& img) {
    Monitored("FF_MPG.MpgImgSave", [&] {
        MpgData& d = rec.d;
        // A record that was opened for reading, or is already closed, ignores the call without an
        // error.
        if (!d.writing) return;
        FFWriteInfo prepared;
        FFInit(format_id::kMpeg, prepared, img, kBlock);
        // frame refers to the picture held by prepared, which must therefore live until the
        // encoder has taken the data.
        const Qimg& frame = prepared.image();
        if (!d.videoEncoder) StartVideo(d, frame);
        // The sizes compared are the padded ones, and StartVideo has just set them for the first
        // frame. A later frame that pads to the same size passes even if its own size differs.
        if (frame.width != d.width || frame.height != d.height) SetError(MovieError::CannotWrite);
        if (!d.videoEncoder->Write(frame.data)) SetError(MovieError::CannotWrite);
        ++d.currentFrame;
    });
}

void MpgSndSave(MpgFile& rec, const SndRec& snd) {
    Monitored("FF_MPG.MpgSndSave", [&] {
        MpgData& d = rec.d;
        if (!d.writing) return;
        // A sound file takes the MPEG-1 rules, so a movie type left in the settings, such as VCD,
        // does not force its sample rate. This runs before the test for empty sound, so an empty
        // first sound also starts the stream.
        if (!d.audioEncoder) StartAudio(d, snd.format, rec.AudioOnly() ? kMpeg1 : d.type);
        Sound converted;
        // pcm may refer to snd or to converted, so converted has to outlive it.
        const SndRec& pcm = SndInFormat(snd, d.waveFormat, *converted);
        const int64_t frames = HeldFrames(pcm, d.waveFormat.blockAlign);
        if (frames == 0) return;
        if (!d.audioEncoder->Write(reinterpret_cast<const int16_t*>(pcm.SndData), frames))
            SetError(MovieError::CannotWrite);
        d.samplePos += static_cast<int32_t>(frames);
    });
}

void MpgClose(MpgFile& rec) {
    Monitored("FF_MPG.MpgClose", [&] {
        // The record is cleared also when closing fails.
        MpgData done = std::exchange(rec.d, MpgData{});
        bool finished = true;
        // Close stands first in the expression so that it runs whatever finished holds. Written
        // the other way round, a failed video stream would leave the audio encoder unclosed.
        if (done.videoEncoder) finished = done.videoEncoder->Close() && finished;
        if (done.audioEncoder) finished = done.audioEncoder->Close() && finished;
        // A single stream was started first and so already carries the output's name; there is
        // nothing to join.
        if (!done.videoEncoder || !done.audioEncoder) {
            if (!finished) SetError(MovieError::CannotWrite);
            return;
        }
        bool joined = false;
        if (finished) {
            // A failed multiplex is kept as a recorded error, so that the code below can still
            // clean up before raising its own.
            MonProtectNext();
            MpgMultiPlex(done.fileName, done.videoName, done.audioName, true, done.type, done.vbr);
            joined = NoError();
        }
        if (joined) {
            // Without the release, the temporary file object would still own a name that no longer
            // belongs to it.
            done.streamTemp.Release();  // multiplexing deleted it
            return;
        }
        // Half a movie is no output; the temporary stream goes with its owner.
        Discard(done.fileName);
        // The two cases stay apart for the caller: CannotCreate when joining failed, CannotWrite
        // when an encoder did not finish.
        SetError(finished ? MovieError::CannotCreate : MovieError::CannotWrite);
    });
}

int32_t MpgMultiPlex(const std::string& output, const std::string& video, const std::string& audio, bool deleteStreams,
                     int32_t type, bool vbr) {
    return Monitored("FF_MPG.MpgMultiPlex", [&] {
        MpgTempFile joined;
        // The result is built under a temporary name because the output may be one of the two
        // inputs and must stay readable while it is multiplexed. Taking the output's own folder
        // makes the last step a plain rename.
        if (!joined.Create(MpgFolderOf(output), MpgTempKind::Multiplex)) SetError(MovieError::CannotCreate);
        if (!mpg_mplex(joined.name(), video, audio, 0, type, vbr)) SetError(MovieError::CannotCreate);
        FRename(joined.name(), output);
        // Ownership is given up only after the rename. Until then a failure removes the unfinished
        // result.
        joined.Release();
        // A stream of the output's name was replaced by the result.
        if (deleteStreams && video != output) FDelete(video);
        // For a movie that began with a frame, video is the output and only the temporary audio is
        // deleted. If it began with sound, it is the other way round.
        if (deleteStreams && audio != output) FDelete(audio);
        return int32_t{1};
    });
}

MviState MpgFile::State() const {
    MviState s;
    if (!audioOnly_) {
        s.width = d.width;
        s.height = d.height;
        s.bypp = 3;
        s.bpp = 24;
        // While writing, this is the table rate that was chosen, which can differ from the one
        // asked for: 26 becomes 30000/1001.
        s.fps = d.writing ? d.standardRate : d.fps;
        s.frameCount = d.frameCount;
        s.currentFrame = d.currentFrame;
    }
    s.currentSample = d.samplePos;
    s.writing = d.writing;
    // While writing, sound is reported from the first MpgSndSave on, as that is what starts the
    // encoder.
    s.hasAudio = d.writing ? d.audioEncoder != nullptr : d.hasAudio;
    s.waveFormat = d.waveFormat;
    return s;
}

void MpgFile::SetPos(int32_t frame) {
    // The frame before is stored as the current one: SetPos(10) stores 9, and a load of frame 0
    // then gives 10. Values of 1 or less rewind to the start, and ones past the end make the next
    // such load fail with EndReached.
    if (!audioOnly_ && !d.writing) d.currentFrame = std::clamp(frame - 1, 0, d.frameCount);
}
void MpgFile::ImgLoad(Qimg& img, int32_t frame, int32_t flags, Qimg* /*alpha*/) {
    // For an audio file the image is left as it is, and no error is set.
    if (!audioOnly_) MpgImgLoad(*this, img, frame, flags);
}
void MpgFile::SndLoad(SndRec& snd, int32_t position, int32_t count, int32_t flags) {
    MpgSndLoad(*this, snd, position, count, flags);
}
void MpgFile::ImgSave(const Qimg& img) {
    if (!audioOnly_) MpgImgSave(*this, img);
}
void MpgFile::SndSave(const SndRec& snd) { MpgSndSave(*this, snd); }
void MpgFile::Close() { MpgClose(*this); }

Owned<MviFile> MpgOpenFile(const std::string& name, const FileScan& scan) {
    Owned<MpgFile> rec = MemNew<MpgFile>(1105, "ConForm.MviOpen.mf.MPG", false);
    MpgOpen(*rec, name, 0, scan);
    return rec;
}

Owned<MviFile> MpgCreateFile(const std::string& name, double fps, int32_t frames) {
    Owned<MpgFile> rec = MemNew<MpgFile>(1106, "ConForm.MviCreate.mf.MPG", false);
    MpgCreate(*rec, name, fps, frames, 0);
    return rec;
}

Owned<MviFile> MpaOpenFile(const std::string& name, const FileScan& scan) {
    Owned<MpgFile> rec = MemNew<MpgFile>(1107, "ConForm.MviOpen.mf.MPG", true);
    MpgOpen(*rec, name, 0, scan);
    return rec;
}

Owned<MviFile> MpaCreateFile(const std::string& name, double /*fps*/, int32_t /*frames*/) {
    Owned<MpgFile> rec = MemNew<MpgFile>(1108, "ConForm.MviCreate.mf.MPG", true);
    // The rate of 0 falls back to 25 in MpgFrameRateCode, so the table lookup stays valid although
    // no frame is ever written.
    MpgCreate(*rec, name, 0, 0, 0);
    return rec;
}

}  // namespace kiv
