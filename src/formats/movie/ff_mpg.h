// MPEG movies (format id 11: video and system streams) and MPEG audio files (id 18). Reading goes
// through the companion's frame- and sample-exact reader, writing through its two video encoders,
// its Layer II encoder and its multiplexer: video and audio of one movie are encoded into two
// elementary streams, joined into the output when it is closed. The encoder settings hold for
// the whole library and apply to files created after they change.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "companion/media_reader.h"
#include "companion/mpeg_writer.h"
#include "formats/ff_info.h"
#include "formats/movie/mpg_temp.h"
#include "formats/mvi_file.h"
#include "formats/save_settings.h"

namespace kiv {

// Indexed by the MPEG frame_rate_code; code 0 is forbidden.
inline constexpr std::array<double, 9> kMpgFrameRates{0.0,  24000.0 / 1001, 24.0,           25.0, 30000.0 / 1001,
                                                      30.0, 50.0,           60000.0 / 1001, 60.0};
// The MPEG-1 Layer II bit rates in kbit/s, from index 0.
inline constexpr std::array<int32_t, 15> kMpgAudioBitRates{0,   32,  48,  56,  64,  80,  96, 112,
                                                           128, 160, 192, 224, 256, 320, 384};
inline constexpr std::array<int32_t, 3> kMpgAudioSampleRates{32000, 44100, 48000};

struct MpgSettings {
    bool mpeg2Enabled = false;
    int32_t type = mpeg_type::kMpeg1;
    int32_t aspectRatio = 1;  // 1 square pixels, 2 4:3, 3 16:9, 4 2.21:1 pictures
    bool vbr = false;
    bool highQuality = false;
    double bitRate = 1700000;  // bit/s
    double minRate = 0;
    double maxRate = 0;
    int32_t audioBitRate = 224;  // kbit/s
};

const MpgSettings& MpgGetSettings();
// Store the value as given.
void MpgSetType(int32_t code);
void MpgSetAspectRatio(int32_t code);
void MpgSetHiQ(bool on);
// MPEG-2, SVCD and DVD output and MPEG-2 input.
void MpgEnableMPEG2(bool on);
// Rates in kbit/s; without vbr the stream keeps the rate.
void MpgSetBitRates(double rate, double minimum, double maximum, bool vbr);
// The first table rate not below kbps (384 above the table); K_AUTO only reads. Returns the rate.
int32_t MpgSetAudioBitRate(int32_t kbps);
// The smallest table rate not below fps, at most 60; 25 for a rate below 24000/1001.
int32_t MpgFrameRateCode(double fps);
double MpgFrameRate(double fps);
// With MPEG-2 switched off, its types fall back to their MPEG-1 kin.
int32_t MpgEffectiveType(int32_t type);
// What the encoder takes of a source for a file of the type (a sound file takes MPEG-1's): 16 bits,
// one or two channels; for a Video CD or Super Video CD 44100 Hz and for a DVD 48000 Hz, the rates
// that their players take; otherwise 32000, 44100 or 48000 Hz, the first not below the source's
// rate (48000 above).
void MpgAudioFormat(const KivWaveFormat& source, KivWaveFormat& out, int32_t type);
// The Layer II rate nearest to kbps that the channel count allows (0 asks for the default).
int32_t MpgLayerIIRate(int32_t kbps, int32_t channels);
// The type code of a stream: MPEG-2 or MPEG-1, refined for a system stream (flagA) to VCD or SVCD
// when it is cut into Video CD sectors (flagB), or to DVD, by size and rate.
int32_t MpgFormatType(bool mpeg2, bool flagB, bool flagA, int32_t width, int32_t height, int32_t kbps);

struct MpgAudioInfo {
    int32_t frames = 0;  // sample frames
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t bits = 0;
    int32_t frameBytes = 0;
    int32_t layer = 0;
    bool lsf = false;  // MPEG-2 low sampling frequencies
    int32_t kbps = 0;
};

// One open MPEG file, read or written.
struct MpgData {
    // Reading. A file with frames and sound has a reader for each, so that neither disturbs the
    // other's position.
    std::unique_ptr<MediaReader> video;
    std::unique_ptr<MediaReader> audio;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameCount = 0;
    int32_t currentFrame = 0;  // reading: the frame last decoded; writing: frames written
    double fps = 0;
    int32_t type = 0;
    bool videoReadable = false;
    bool audioReadable = false;
    bool hasAudio = false;
    MpgAudioInfo audioInfo;
    int32_t samplePos = 0;  // reading: the next sample; writing: samples written
    KivWaveFormat waveFormat{};

    // Writing: the settings copied when the file was created.
    bool writing = false;
    int32_t rateCode = 0;
    double standardRate = 0;
    double bitRate = 0, minRate = 0, maxRate = 0;
    bool vbr = false;
    bool secondEncoder = false;
    bool highQuality = false;
    int32_t aspectRatio = 0;
    int32_t audioBitRate = 0;
    int32_t audioFlag = 0;
    std::unique_ptr<MpegVideoStream> videoEncoder;
    std::unique_ptr<MpegAudioStream> audioEncoder;
    std::string fileName;
    std::string videoName;  // the file that the video encoder writes
    std::string audioName;
    MpgTempFile streamTemp;  // the stream started second, until it is multiplexed
};

class MpgFile final : public MviFile {
public:
    // An MPEG audio file: no frames are read or written.
    explicit MpgFile(bool audioOnly) : audioOnly_(audioOnly) {}
    bool AudioOnly() const { return audioOnly_; }

    MviState State() const override;
    // Makes frame the next that a load of frame 0 gives.
    void SetPos(int32_t frame) override;
    void ImgLoad(Qimg& img, int32_t frame, int32_t flags, Qimg* alpha) override;
    bool HasSoundReader() const override { return d.audio != nullptr; }
    void SndLoad(SndRec& snd, int32_t position, int32_t count, int32_t flags) override;
    void ImgSave(const Qimg& img) override;
    void SndSave(const SndRec& snd) override;
    void Close() override;

    MpgData d;

private:
    bool audioOnly_;
};

void MpgInfo(const std::string& name, FFInfoRec& info, const FileScan& scan);
// A file with neither readable frames nor readable sound opens with nothing open; a scan that the
// host stopped is (12, 6).
void MpgOpen(MpgFile& rec, const std::string& name, int32_t reserved, const FileScan& scan);
// frame from 1, 0 for the next; flags bit 0: sequential. (12, 1) out of range, (12, 3) for a frame
// that cannot be sought or decoded, (12, 7) for the next frame after the last.
void MpgImgLoad(MpgFile& rec, Qimg& img, int32_t frame, int32_t flags);
// (12, 7) for a position outside the sound.
void MpgSndSeek(MpgFile& rec, int32_t sample);
// count frames from first; fewer at the end of the sound. A start past the end is (12, 7).
void MpgSndLoad(MpgFile& rec, SndRec& snd, int32_t first, int32_t count, int32_t flags);
// The first frame at 24 bits; an unreadable file leaves the image as it was, without an error.
void MpgGetFirstFrame(Qimg& img, const std::string& name);

void MpgCreate(MpgFile& rec, const std::string& name, double fps, int32_t frames, int32_t audioFlag);
// Frames are padded to multiples of 16 and written at 24 bits; every frame has the first's size.
void MpgImgSave(MpgFile& rec, const Qimg& img);
// Sound is converted to the encoder's format (MpgAudioFormat of the first sound) when it differs.
void MpgSndSave(MpgFile& rec, const SndRec& snd);
// Finishes both streams and multiplexes them when both exist; a failed multiplex is (12, 8) and
// leaves no file behind, not even the output.
void MpgClose(MpgFile& rec);
// Joins the streams into the output. Nothing is replaced or deleted unless the result is
// complete: a failure is (12, 8) with the streams and any earlier output as they were. Returns
// non-zero on success.
int32_t MpgMultiPlex(const std::string& output, const std::string& video, const std::string& audio, bool deleteStreams,
                     int32_t type, bool vbr);

// The format table's routines of ids 11 and 18 (MpgInfo describes both).
Owned<MviFile> MpgOpenFile(const std::string& name, const FileScan& scan);
Owned<MviFile> MpgCreateFile(const std::string& name, double fps, int32_t frames);
Owned<MviFile> MpaOpenFile(const std::string& name, const FileScan& scan);
Owned<MviFile> MpaCreateFile(const std::string& name, double fps, int32_t frames);
void MpgWriterOptions(const FFSaveRec& settings);
void MpaWriterOptions(const FFSaveRec& settings);

}  // namespace kiv
