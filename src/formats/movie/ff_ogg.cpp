/*
 * Reads and writes Ogg Vorbis sound through one record that serves either a decoder or an encoder.
 * Opening fills the record with the PCM format and the length; loads then seek when needed, decode
 * until the request is met and move currentSample on. Writing runs in the order create, save,
 * close: creating only notes the name, and the first save starts the encoder. The QOggFile methods
 * and the two dispatch routines just forward to the free functions.
 */
#include "formats/movie/ff_ogg.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/errors.h"
#include "foundation/files.h"
#include "media/sound.h"
#include "media/sound_frames.h"

namespace kiv {
namespace {

constexpr int32_t kMinRate = 8000;
constexpr int32_t kMaxRate = 48000;
constexpr int32_t kMaxLevel = 10;

// Read only when OggSave starts an encoder, so a change leaves a stream already begun as it is.
double quality = 0.4;

// Frees the decoder or the encoder without finishing a stream.
void Release(QOggData& d) {
    // The decoder state lives in the handle buffer, so it is cleared before the assignment drops
    // that buffer.
    ov_clear_2(d.file, d.handle.data());
    d = QOggData{};
}

}  // namespace

QOggFile::~QOggFile() {
    if (d.file != nullptr) ov_clear_2(d.file, d.handle.data());
}

void OggOpen(QOggFile& rec, const std::string& name) {
    Monitored("FF_OGG.OggOpen", [&] {
        QOggData& d = rec.d;
        Release(d);
        d.handle.Allocate(1, 1901, "FF_OGG.OggOpen.oggF.vf");
        if (ov_open_2(d.file, name, d.handle.data()) < 0) SetError(MovieError::CannotOpen);
        const vorbis_info* info = ov_info(d.handle.data(), -1);
        // The rate is a long, which can be wider than 32 bits; the upper limit keeps the cast
        // below exact.
        if (info == nullptr || info->channels < 1 || info->rate < 1 || info->rate > INT_MAX)
            SetError(MovieError::CannotOpen);
        SndMakePcmFormat(d.waveFormat, static_cast<int32_t>(info->rate), info->channels, 16);
        // ov_pcm_total gives a negative code for a stream that cannot seek; it becomes 0 frames,
        // and every load then returns an empty sound.
        d.totalFrames = static_cast<int32_t>(std::clamp<int64_t>(ov_pcm_total(d.handle.data(), -1), 0, INT32_MAX));
        d.fileName = name;
    });
}

bool OggSeek(QOggFile& rec, int64_t sample) {
    QOggData& d = rec.d;
    if (d.file == nullptr || ov_pcm_seek(d.handle.data(), sample) != 0) return false;
    d.currentSample = static_cast<int32_t>(sample);
    return true;
}

void OggLoad(QOggFile& rec, SndRec& snd, int32_t first, int32_t count, int32_t flags) {
    Monitored("FF_OGG.OggLoad", [&] {
        QOggData& d = rec.d;
        first = std::max(first, 0);
        // The flag alone is not enough: with currentSample at 5000, a sequential request for 6000
        // still seeks.
        const bool sequential = (flags & mvi_flags::kSequential) != 0 && first == d.currentSample;
        const int64_t blockAlign = d.waveFormat.blockAlign;
        // The buffer and the format are set before the early return, so an empty result also
        // carries a valid format.
        _sndalloc_(snd, FrameBytes(count, blockAlign), 1902, "FF_OGG.OggLoad.snd");
        snd.frames = 0;
        snd.format = d.waveFormat;
        if (d.file == nullptr || first >= d.totalFrames || (!sequential && !OggSeek(rec, first))) return;
        int64_t done = 0;
        const int64_t want = int64_t{count} * blockAlign;
        // ov_read hands out at most about a packet per call, hence the loop. 0 (the end) or a
        // negative code stops it, and what was decoded so far is kept.
        while (done < want) {
            const int length = static_cast<int>(std::min<int64_t>(want - done, INT_MAX));
            auto* buffer = reinterpret_cast<char*>(snd.SndData + done);
            const long got = ov_read(d.handle.data(), buffer, length, 0, 2, 1, &d.bitstream);
            if (got <= 0) break;
            done += got;
        }
        // Only whole frames count: with a blockAlign of 4, 4098 bytes become 4096, or 1024 frames.
        done -= done % blockAlign;
        OggToWaveOrder({snd.SndData, static_cast<size_t>(done)}, d.waveFormat.channels);
        snd.frames = static_cast<int32_t>(done / blockAlign);
        d.currentSample += snd.frames;
    });
}

void OggCreate(QOggFile& rec, const std::string& name) {
    Monitored("FF_OGG.OggCreate", [&] {
        Release(rec.d);
        rec.d.writing = true;
        rec.d.fileName = name;
    });
}

void OggSave(QOggFile& rec, const SndRec& snd) {
    Monitored("FF_OGG.OggSave", [&] {
        QOggData& d = rec.d;
        if (!d.writing) return;
        // The encoder needs a rate and channels, which are known only once a sound arrives. An
        // older file of that name survives until then.
        if (!d.encoderCreated) {
            FDelete(d.fileName);
            KivWaveFormat format{};
            OggAdjustFormat(snd.format, format);
            if (!ov_create(d.encoder, d.fileName, static_cast<int32_t>(format.samplesPerSec), format.channels, quality))
                SetError(MovieError::CannotCreate);
            d.waveFormat = format;
            d.encoderCreated = true;
        }
        Sound converted;
        const SndRec& pcm = SndInFormat(snd, d.waveFormat, *converted);
        const int64_t frames = HeldFrames(pcm, d.waveFormat.blockAlign);
        // An empty first sound has still created the encoder and fixed the format by now.
        if (frames == 0) return;
        if (!ov_write(*d.encoder, {pcm.SndData, static_cast<size_t>(frames * d.waveFormat.blockAlign)}))
            SetError(MovieError::CannotWrite);
        d.currentSample += static_cast<int32_t>(frames);
    });
}

void OggClose(QOggFile& rec) {
    Monitored("FF_OGG.OggClose", [&] {
        QOggData& d = rec.d;
        const bool finished = ov_close(d.encoder);
        // Released before the error is raised, so a failed finish also leaves a cleared record.
        Release(d);
        if (!finished) SetError(MovieError::CannotWrite);
    });
}

void OggInfo(const std::string& name, FFInfoRec& info) {
    Monitored("FF_OGG.OggInfo", [&] {
        info.fileSize = GetFileSize64(name);
        QOggFile rec;
        OggOpen(rec, name);
        info.fileWaveFormat = rec.d.waveFormat;
        info.pcmWaveFormat = rec.d.waveFormat;
        info.hasAudio = rec.d.totalFrames > 0;
        info.sampleFrames = rec.d.totalFrames;
        info.audioCompression = "Ogg Vorbis audio codec";
        info.audioReadable = info.hasAudio;
        OggClose(rec);
    });
}

int32_t OggSetQuality(int32_t level) {
    // Tested before the clamp, which would turn K_AUTO into an ordinary level. The initial quality
    // of 0.4 reads back as 4; setting 15 stores 1.0 and returns 10.
    if (level == K_AUTO) return static_cast<int32_t>(std::lround(quality * kMaxLevel));
    level = std::clamp(level, 0, kMaxLevel);
    quality = level * 0.1;
    return level;
}

void OggAdjustFormat(const KivWaveFormat& source, KivWaveFormat& out) {
    // 96000 Hz becomes 48000, while 44100 stays.
    const auto rate = static_cast<int32_t>(std::clamp<uint32_t>(source.samplesPerSec, kMinRate, kMaxRate));
    SndMakePcmFormat(out, rate, source.channels, 16);
}

MviState QOggFile::State() const {
    MviState s;
    s.writing = d.writing;
    s.hasAudio = true;
    s.currentSample = d.currentSample;
    s.waveFormat = d.waveFormat;
    return s;
}

void QOggFile::SndLoad(SndRec& snd, int32_t position, int32_t count, int32_t flags) {
    OggLoad(*this, snd, position, count, flags);
}
void QOggFile::SndSave(const SndRec& snd) { OggSave(*this, snd); }
void QOggFile::Close() { OggClose(*this); }

Owned<MviFile> OggOpenFile(const std::string& name, const FileScan& /*scan*/) {
    Owned<QOggFile> rec = MemNew<QOggFile>(1903, "ConForm.MviOpen.mf.OGG");
    OggOpen(*rec, name);
    return rec;
}

Owned<MviFile> OggCreateFile(const std::string& name, double /*fps*/, int32_t /*frames*/) {
    Owned<QOggFile> rec = MemNew<QOggFile>(1904, "ConForm.MviCreate.mf.OGG");
    OggCreate(*rec, name);
    return rec;
}

}  // namespace kiv
