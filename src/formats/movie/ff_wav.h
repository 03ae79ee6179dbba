// RIFF WAVE sound files. The reader delivers PCM whatever the file holds: compressed data is
// decoded by the sound loader, for which this unit supplies the read callback. The writer writes
// PCM as it receives it.
#pragma once

#include <cstdint>
#include <string>

#include "formats/ff_info.h"
#include "formats/mvi_file.h"
#include "formats/riff.h"
#include "foundation/files.h"
#include "media/sound.h"

namespace kiv {

// What an open WAVE file holds; a cleared record holds no file.
struct WAVData {
    OpenFile file;
    // The data chunk. Reading: its size, cut to the file, and where the samples start. Writing:
    // the bytes written so far, after the 46 bytes of the header.
    RiffChunk data;
    SndLoadRec sl;  // InFormat is the format chunk as found, completed to 18 bytes
    bool writing = false;
    bool formatWritten = false;  // the first sound fixed the format that is written
    bool audioReadable = false;
    // The bytes of a source unit: the block alignment, or 1 for a stream of frames of their own
    // sizes, whose block alignment is no unit of the data.
    int64_t unitBytes = 1;
    bool seeksByBlock = true;  // a block decodes alone; else a seek decodes from the start or on
    WaveConvertRec conv;
};

class WAVFile final : public MviFile {
public:
    MviState State() const override;
    bool HasSoundReader() const override { return !d.writing; }
    void SndLoad(SndRec& snd, int32_t position, int32_t count, int32_t flags) override;
    void SndSave(const SndRec& snd) override;
    void Close() override;

    WAVData d;
};

void WAVOpen(WAVFile& rec, const std::string& name);
// count sample frames of PCM from frame position; flags bit 0: continue where the last load ended.
void WAVLoad(WAVFile& rec, SndRec& snd, int32_t position, int32_t count, int32_t flags);
void WAVSeek(WAVFile& rec, int64_t position);
// The sound loader's read callback: the next whole blocks of the data chunk, about one second.
void WAVLoad_(WAVFile& rec, Buffer<uint8_t>& raw, int64_t& units, int64_t& bytes);
void WAVCreate(WAVFile& rec, const std::string& name);
void WAVSave(WAVFile& rec, const SndRec& snd);
void WAVClose(WAVFile& rec);
void WAVInfo(const std::string& name, FFInfoRec& info);
void WAVAbort_(WAVFile& rec);

// The movie dispatch's open and create routines.
Owned<MviFile> WAVOpenFile(const std::string& name, const FileScan& scan);
Owned<MviFile> WAVCreateFile(const std::string& name, double fps, int32_t frames);

}  // namespace kiv
