#include "formats/movie/ff_wav.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "formats/movie/avi_names.h"
#include "formats/movie/riff_sound.h"
#include "foundation/errors.h"
#include "media/sound_frames.h"

namespace kiv {
namespace {

constexpr uint32_t kWave = FFMakeFourCC('W', 'A', 'V', 'E');
constexpr uint32_t kFmt = FFMakeFourCC('f', 'm', 't', ' ');
constexpr uint32_t kData = FFMakeFourCC('d', 'a', 't', 'a');
constexpr int64_t kFormatBytes = sizeof(KivWaveFormat);
constexpr int64_t kShortFormatBytes = 16;  // a format chunk without the extra-size word
// A format's extra bytes are counted in 16 bits: what a format chunk holds beyond is no format.
constexpr int64_t kMaxFormatBytes = kFormatBytes + std::numeric_limits<uint16_t>::max();
constexpr int64_t kHeaderBytes = 46;  // RIFF, WAVE, an 18-byte fmt chunk and the data header
// The samples that the size fields can describe: the RIFF size counts the whole file but its
// first 8 bytes, and a pad byte follows an odd data chunk.
constexpr int64_t kMaxDataBytes = std::numeric_limits<uint32_t>::max() - (kHeaderBytes - 8) - 1;
// The most that one read takes, whatever the format's byte rate claims.
constexpr int64_t kMaxReadBytes = int64_t{1} << 22;
// The bytes that a scan of a stream's frames reads at a time.
constexpr int64_t kScanBytes = int64_t{1} << 16;

// Runs a step of the file table; its failure is the WAV error given.
template <class Step>
void FileStep_(WavError error, Step&& step) {
    MonitoredProtected("FF_WAV.FileStep_", std::forward<Step>(step));
    if (!NoError()) SetError(error);
}

// Finds the chunk below the RIFF chunk; a chunk passed over that the file cuts short is (13, 3).
void FindChunk_(WAVFile& rec, RiffChunk& chunk, const RiffChunk& riff, uint32_t id) {
    const RiffResult result = RiffDescend(rec.d.file, chunk, &riff, RiffFind::Id, id);
    if (result == RiffResult::Truncated) SetError(WavError::CannotRead);
    if (result != RiffResult::Ok) WAVAbort_(rec);
}

// The format chunk, completed with zeros to 18 bytes.
void ReadFormat_(WAVFile& rec, const RiffChunk& fmt) {
    const int64_t left = rec.d.file.Size() - fmt.dataOffset;
    if (fmt.size < kShortFormatBytes || fmt.size > left) WAVAbort_(rec);
    const int64_t size = std::min<int64_t>(fmt.size, kMaxFormatBytes);
    Buffer<uint8_t>& format = rec.d.sl.InFormat;
    format.Allocate(std::max(size, kFormatBytes), 1201, "FF_WAV.WAVOpen.wf.sl.InFormat");
    format.Zero();
    int64_t got = 0;
    if (!rec.d.file.ReadEx(format.span().first(static_cast<size_t>(size)), got)) WAVAbort_(rec);
}

// The PCM that a compressed file decodes to, and its frames in the whole data chunk; false when
// no decoder serves the format.
bool SetPcmOutput_(WAVFile& rec) {
    SndLoadRec& sl = rec.d.sl;
    if (!WaveSuggestPcm(sl.InFormat.span(), sl.outFormat)) return false;
    WaveConvertRec conv;
    WaveConvertInit(conv, sl.InFormat.span(), sl.outFormat);
    const int64_t pcmBytes = WaveConvertSize(conv, sl.unitsTotal * rec.d.unitBytes);
    WaveConvertDone(conv);
    sl.outFrames = pcmBytes / sl.outFormat.blockAlign;
    return true;
}

// A stream of frames is counted from its frames: the sample frames that its whole frames decode
// to, and the most that a byte gives (a piece's room). A byte rate that the format lacks is the
// stream's own.
void ScanFrames_(WAVFile& rec) {
    WAVData& d = rec.d;
    SndLoadRec& sl = d.sl;
    const std::unique_ptr<AudioFrameScan> scan = AudioFrameScan::Open(sl.InFormat.span());
    if (scan == nullptr) return;
    Buffer<uint8_t> piece;
    piece.Allocate(kScanBytes, 1205, "FF_WAV.ScanFrames_.piece");
    FileStep_(WavError::CannotSeek, [&] { d.file.Seek(d.data.dataOffset); });
    for (int64_t left = d.data.size; left > 0;) {
        int64_t got = 0;
        d.file.ReadEx(piece.span().first(static_cast<size_t>(std::min(left, kScanBytes))), got);
        if (got <= 0) break;
        scan->Add(piece.span().first(static_cast<size_t>(got)));
        left -= got;
    }
    scan->Finish();
    sl.outFrames = scan->Frames();
    sl.framesPerUnit = std::max(scan->MostPerByte(), 1.0);
    KivWaveFormat head = WaveHeadOf(sl.InFormat);
    if (head.avgBytesPerSec < 1 && sl.outFrames > 0)
        head.avgBytesPerSec = static_cast<uint32_t>(std::clamp<int64_t>(
            int64_t{d.data.size} * head.samplesPerSec / sl.outFrames, 1, std::numeric_limits<uint32_t>::max()));
    std::memcpy(sl.InFormat.data(), &head, sizeof head);
}

void WriteHeader_(WAVData& d) {
    FileStep_(WavError::CannotSeek, [&] { d.file.Seek(0); });
    RiffChunk riff{.id = riff_id::kRiff, .formType = kWave};
    RiffChunk fmt{.id = kFmt, .size = kFormatBytes};
    RiffChunk data{.id = kData, .size = d.data.size};
    FileStep_(WavError::CannotWrite, [&] {
        RiffCreateChunk(d.file, riff);
        RiffCreateChunk(d.file, fmt);
        d.file.Write(FormatBytes(d.sl.outFormat));
        RiffAscend(d.file, fmt);
        RiffCreateChunk(d.file, data);
        d.file.Seek(data.dataOffset + data.size);
        RiffAscend(d.file, data);
        if (!RiffAscend(d.file, riff)) SetError(WavError::CannotWrite);
    });
}

}  // namespace

void WAVAbort_(WAVFile& rec) {
    Monitored("FF_WAV.WAVAbort_", [&] {
        WAVClose(rec);
        SetError(WavError::CannotOpen);
    });
}

void WAVOpen(WAVFile& rec, const std::string& name) {
    Monitored("FF_WAV.WAVOpen", [&] {
        WAVData& d = rec.d;
        d = WAVData{};
        FileStep_(WavError::CannotOpen, [&] { d.file.Open(name, file_flags::kRead); });
        RiffChunk riff;
        if (RiffDescend(d.file, riff, nullptr, RiffFind::Next) != RiffResult::Ok || riff.id != riff_id::kRiff ||
            riff.formType != kWave)
            WAVAbort_(rec);
        RiffChunk fmt;
        FindChunk_(rec, fmt, riff, kFmt);
        ReadFormat_(rec, fmt);
        RiffAscend(d.file, fmt);
        FindChunk_(rec, d.data, riff, kData);
        d.data.size = static_cast<uint32_t>(std::clamp<int64_t>(d.file.Size() - d.data.dataOffset, 0, d.data.size));

        SndLoadRec& sl = d.sl;
        const KivWaveFormat head = WaveHeadOf(sl.InFormat);
        if (head.blockAlign == 0) WAVAbort_(rec);
        const bool framed = AudioFramed(sl.InFormat.span());
        if (!framed) CompleteByteRate(sl.InFormat);
        d.unitBytes = framed ? 1 : head.blockAlign;
        d.seeksByBlock = AudioBlocksStandAlone(sl.InFormat.span());
        sl.unitsTotal = d.data.size / d.unitBytes;
        sl.outFrames = sl.unitsTotal;
        if (head.formatTag == wave_tag::kPcm) {
            sl.outFormat = head;
        } else if (!SetPcmOutput_(rec)) {
            return;
        }
        SetFramesPerUnit(sl);
        if (framed) ScanFrames_(rec);
        if (!SndCheckFormat(sl.outFormat)) return;
        sl.reopen = true;
        d.audioReadable = true;
        FileStep_(WavError::CannotSeek, [&] { d.file.Seek(d.data.dataOffset); });
    });
}

void WAVSeek(WAVFile& rec, int64_t position) {
    Monitored("FF_WAV.WAVSeek", [&] {
        WAVData& d = rec.d;
        SndLoadRec& sl = d.sl;
        if (d.writing) return;
        position = std::max<int64_t>(position, 0);
        // Where the decoder's state goes from block to block, the frames are those of a reading
        // from the start: the load decodes on to them, from the start when they lie behind.
        if (!d.seeksByBlock) {
            if (sl.interrupted || position < sl.outPosition) {
                FileStep_(WavError::CannotSeek, [&] { d.file.Seek(d.data.dataOffset); });
                SndLoadMoveTo(d.conv, sl, position, 0, false);
            } else {
                SndLoadSkipTo(sl, position);
            }
            return;
        }
        // At or past the end a load delivers nothing; inside, the load starts at the block that
        // holds the frame and drops the frames before it.
        const bool atEnd = position >= sl.outFrames;
        const int64_t units = UnitOfFrame(sl, position);
        FileStep_(WavError::CannotSeek, [&] { d.file.Seek(d.data.dataOffset + units * d.unitBytes); });
        SndLoadMoveTo(d.conv, sl, position, units, atEnd);
    });
}

void WAVLoad_(WAVFile& rec, Buffer<uint8_t>& raw, int64_t& units, int64_t& bytes) {
    Monitored("FF_WAV.WAVLoad_", [&] {
        units = 0;
        bytes = 0;
        const SndLoadRec& sl = rec.d.sl;
        const KivWaveFormat head = WaveHeadOf(sl.InFormat);
        const int64_t block = rec.d.unitBytes;
        const int64_t left = sl.unitsTotal - sl.unitsRead;
        if (left <= 0) return;
        const int64_t perSecond = std::min<int64_t>(head.avgBytesPerSec, kMaxReadBytes) / block;
        const int64_t wanted = std::min(std::max<int64_t>(perSecond, 1), left);
        raw.Allocate(wanted * block, 1202, "FF_WAV.WAVLoad_.temp_buf");
        const int64_t start = rec.d.file.Pos();
        int64_t got = 0;
        // A short read takes its whole blocks; the next one starts after them.
        if (!rec.d.file.ReadEx(raw.span(), got))
            FileStep_(WavError::CannotSeek, [&] { rec.d.file.Seek(start + got / block * block); });
        units = got / block;
        if (units == 0) SetError(WavError::CannotRead);
        bytes = units * block;
    });
}

void WAVLoad(WAVFile& rec, SndRec& snd, int32_t position, int32_t count, int32_t flags) {
    Monitored("FF_WAV.WAVLoad", [&] {
        WAVData& d = rec.d;
        SndLoadRec& sl = d.sl;
        if ((flags & mvi_flags::kSequential) == 0 || !SndLoadContinues(sl, position)) WAVSeek(rec, position);
        snd.frames = 0;
        if (d.writing || (sl.exhausted && sl.end == sl.position)) return;
        if (!d.audioReadable) SetError(WavError::CannotRead);
        const SndReadProc read = [&](Buffer<uint8_t>& raw, int64_t /*wanted*/, int64_t& units, int64_t& bytes) {
            WAVLoad_(rec, raw, units, bytes);
        };
        SndLoadAtPosition(d.conv, sl, snd, count, read);
    });
}

void WAVCreate(WAVFile& rec, const std::string& name) {
    Monitored("FF_WAV.WAVCreate", [&] {
        WAVData& d = rec.d;
        d = WAVData{};
        FileStep_(WavError::CannotCreate, [&] {
            FDelete(name);
            d.file.Open(name, file_flags::kCreate);
        });
        d.writing = true;
    });
}

void WAVSave(WAVFile& rec, const SndRec& snd) {
    Monitored("FF_WAV.WAVSave", [&] {
        WAVData& d = rec.d;
        if (!d.writing) return;
        if (!d.formatWritten) {
            d.sl.outFormat = snd.format;
            d.data.dataOffset = kHeaderBytes;
            d.data.size = 0;
            FileStep_(WavError::CannotSeek, [&] { d.file.Seek(kHeaderBytes); });
            d.formatWritten = true;
        }
        const int64_t blockAlign = snd.format.blockAlign;
        const int64_t frames = HeldFrames(snd, blockAlign);
        const int64_t bytes = frames * blockAlign;
        if (d.data.size + bytes > kMaxDataBytes) SetError(WavError::CannotWrite);
        FileStep_(WavError::CannotWrite, [&] { d.file.Write({snd.SndData, static_cast<size_t>(bytes)}); });
        d.sl.outPosition += frames;
        d.data.size += static_cast<uint32_t>(bytes);
    });
}

void WAVClose(WAVFile& rec) {
    Monitored("FF_WAV.WAVClose", [&] {
        WAVData& d = rec.d;
        if (!d.file.IsOpen()) {
            d = WAVData{};
            return;
        }
        // The record is cleared also when finishing the file fails.
        WAVData closing = std::move(d);
        d = WAVData{};
        if (closing.writing) WriteHeader_(closing);
        WaveConvertDone(closing.conv);
        FileStep_(WavError::CannotWrite, [&] { closing.file.Close(); });
    });
}

void WAVInfo(const std::string& name, FFInfoRec& info) {
    Monitored("FF_WAV.WAVInfo", [&] {
        info.fileSize = GetFileSize64(name);
        WAVFile rec;
        WAVOpen(rec, name);
        const SndLoadRec& sl = rec.d.sl;
        info.fileWaveFormat = WaveHeadOf(sl.InFormat);
        info.pcmWaveFormat = sl.outFormat;
        info.sampleFrames = static_cast<int32_t>(std::min<int64_t>(sl.outFrames, std::numeric_limits<int32_t>::max()));
        info.hasAudio = sl.unitsTotal > 0;
        info.audioReadable = rec.d.audioReadable;
        info.audioCompression = AVIGetAudioName(info.fileWaveFormat.formatTag);
        WAVClose(rec);
    });
}

MviState WAVFile::State() const {
    MviState s;
    s.writing = d.writing;
    s.hasAudio = true;
    s.currentSample = static_cast<int32_t>(std::min<int64_t>(d.sl.outPosition, std::numeric_limits<int32_t>::max()));
    s.waveFormat = d.sl.outFormat;
    return s;
}

void WAVFile::SndLoad(SndRec& snd, int32_t position, int32_t count, int32_t flags) {
    WAVLoad(*this, snd, position, count, flags);
}
void WAVFile::SndSave(const SndRec& snd) { WAVSave(*this, snd); }
void WAVFile::Close() { WAVClose(*this); }

Owned<MviFile> WAVOpenFile(const std::string& name, const FileScan& /*scan*/) {
    Owned<WAVFile> rec = MemNew<WAVFile>(1203, "ConForm.MviOpen.mf.WAV");
    WAVOpen(*rec, name);
    return rec;
}

Owned<MviFile> WAVCreateFile(const std::string& name, double /*fps*/, int32_t /*frames*/) {
    Owned<WAVFile> rec = MemNew<WAVFile>(1204, "ConForm.MviCreate.mf.WAV");
    WAVCreate(*rec, name);
    return rec;
}

}  // namespace kiv
