// Ogg Vorbis sound files: decoded to and encoded from 16-bit PCM. The encoding quality holds for
// the whole library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "companion/ogg.h"
#include "formats/ff_info.h"
#include "formats/mvi_file.h"
#include "foundation/memory.h"

namespace kiv {

// What an open Ogg Vorbis file holds; a cleared record holds no file.
struct QOggData {
    Buffer<OggVorbis_File> handle;  // reading: the decoder state
    OggEncoderHandle encoder;       // writing, from the first sound on
    std::FILE* file = nullptr;      // reading: the file that ov_open_2 opened
    int32_t totalFrames = 0;
    int32_t currentSample = 0;  // reading: the next sample; writing: the samples written
    int bitstream = 0;          // the section that ov_read maintains
    bool writing = false;
    bool encoderCreated = false;
    KivWaveFormat waveFormat{};  // PCM, 16 bits
    std::string fileName;
};

class QOggFile final : public MviFile {
public:
    QOggFile() = default;
    ~QOggFile() override;
    QOggFile(const QOggFile&) = delete;
    QOggFile& operator=(const QOggFile&) = delete;

    MviState State() const override;
    bool HasSoundReader() const override { return !d.writing; }
    void SndLoad(SndRec& snd, int32_t position, int32_t count, int32_t flags) override;
    void SndSave(const SndRec& snd) override;
    void Close() override;

    QOggData d;
};

// (12, 6) when the file is no Ogg Vorbis stream.
void OggOpen(QOggFile& rec, const std::string& name);
void OggClose(QOggFile& rec);
// False, with the position kept, when the decoder cannot go there.
bool OggSeek(QOggFile& rec, int64_t sample);
// count frames from first; flags bit 0: the caller reads sequentially. At or past the end of the
// stream, or where the decoder cannot seek, the sound gets 0 frames.
void OggLoad(QOggFile& rec, SndRec& snd, int32_t first, int32_t count, int32_t flags);
void OggCreate(QOggFile& rec, const std::string& name);
// The first sound fixes the stream's rate and channels (through OggAdjustFormat); every sound is
// converted to that format before it is encoded.
void OggSave(QOggFile& rec, const SndRec& snd);
void OggInfo(const std::string& name, FFInfoRec& info);
// K_AUTO returns the current level; any other level, limited to 0..10, sets the quality to a tenth
// of it. Returns the level.
int32_t OggSetQuality(int32_t level);
// The format that an Ogg Vorbis output takes for a source: 16 bits, 8000 to 48000 Hz, the
// source's channels.
void OggAdjustFormat(const KivWaveFormat& source, KivWaveFormat& out);

// The movie dispatch's open and create routines.
Owned<MviFile> OggOpenFile(const std::string& name, const FileScan& scan);
Owned<MviFile> OggCreateFile(const std::string& name, double fps, int32_t frames);

}  // namespace kiv
