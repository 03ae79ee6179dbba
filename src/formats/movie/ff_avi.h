// AVI movies: frames and sound read through the AVI file layer and libavcodec's decoders, or
// through the second AVI reader where that layer cannot serve them (DV, Cinepak, most plain
// pixels, files without an index or cut short); written through the current codec of the codec
// registry with PCM sound, and the RIFF INFO tags of a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "companion/avi_dd.h"
#include "formats/ff_info.h"
#include "formats/movie/avi_file.h"
#include "formats/mvi_file.h"
#include "formats/save_settings.h"
#include "media/sound.h"
#include "platform/video_compressors.h"
#include "platform/video_decoder.h"

namespace kiv {

struct AviDDCloser {
    void operator()(AviDD* handle) const { avi_close_DD(handle); }
};

// The chunks of a stream of the file layer, as the decoder reads them.
class AviChunks final : public ChunkSource {
public:
    AviChunks(const AviReader& reader, const AviStream& stream) : reader_(reader), stream_(stream) {}
    int64_t Count() const override { return static_cast<int64_t>(stream_.index.size()); }
    bool IsKey(int64_t i) const override { return stream_.index[static_cast<size_t>(i)].key; }
    bool IsEmpty(int64_t i) const override { return stream_.index[static_cast<size_t>(i)].size == 0; }
    bool Read(int64_t i, std::vector<uint8_t>& data) override {
        return reader_.ReadChunk(stream_, i, data) == AviResult::Ok;
    }

private:
    const AviReader& reader_;
    const AviStream& stream_;
};

// Counts the open AVI files: one is counted while a record holds its token.
class AviOpenToken {
public:
    AviOpenToken() = default;
    ~AviOpenToken() { Release(); }
    AviOpenToken(const AviOpenToken&) = delete;
    AviOpenToken& operator=(const AviOpenToken&) = delete;
    AviOpenToken(AviOpenToken&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    AviOpenToken& operator=(AviOpenToken&& other) noexcept {
        if (this != &other) {
            Release();
            held_ = std::exchange(other.held_, false);
        }
        return *this;
    }
    void Take();
    bool Held() const { return held_; }

private:
    void Release();
    bool held_ = false;
};

struct AviData {
    AviOpenToken token;
    bool ddVideo = false;  // the video comes from the second reader
    bool ddAudio = false;
    bool ddHasVideo = false;
    bool ddHasAudio = false;
    std::unique_ptr<AviDD, AviDDCloser> dd;
    AviDDInfo ddInfo;
    std::unique_ptr<AviReader> reader;  // the file layer; open when it read the file's headers
    const AviStream* video = nullptr;   // reading: the video stream that the file layer serves
    std::unique_ptr<AviChunks> chunks;
    std::unique_ptr<VideoDecoder> decoder;  // the frame decompressor
    const AviStream* audio = nullptr;       // reading: the audio stream that the file layer serves
    int32_t width = 0;
    int32_t height = 0;
    int32_t bypp = 0;
    int32_t bpp = 0;
    int32_t currentFrame = 0;  // reading: the next frame (from 0); writing: frames written
    int32_t frameCount = 0;
    int32_t maxDataRate = 0;
    double fileSize = 0;
    double fps = 0;
    AviStreamHeader videoHeader;
    AviStreamHeader audioHeader;
    Buffer<uint8_t> videoFormat;
    bool writer = false;
    SndLoadRec sl;  // writing: InFormat is the audio stream's format, unitsRead the frames written
    AviCodecRec codec;
    Buffer<uint8_t> customInfo;  // four bytes for the list type, then the items
    int32_t customInfoSize = 0;
    WaveConvertRec conv;

    // Writing.
    std::unique_ptr<AviWriter> out;
    int32_t videoStream = -1;
    int32_t audioStream = -1;
    std::unique_ptr<VideoCompressor> compressor;
    std::array<uint8_t, 768> firstPalette{};  // 8-bit files: every frame is mapped onto it
};

class AviFile final : public MviFile {
public:
    MviState State() const override;
    void SetPos(int32_t frame) override;
    void ImgLoad(Qimg& img, int32_t frame, int32_t flags, Qimg* alpha) override;
    bool HasSoundReader() const override { return !d.writer; }
    void SndLoad(SndRec& snd, int32_t position, int32_t count, int32_t flags) override;
    void ImgSave(const Qimg& img) override;
    void SndSave(const SndRec& snd) override;
    void SetCustomInfo(std::string_view tag, std::string_view text) override;
    void Close() override;

    AviData d;
};

// A failure of the AVI file layer: (10, r).
void AviFail_(AviResult r);

void AviOpen(AviFile& af, const std::string& name);
void AviImgSetPos(AviFile& af, int32_t frame);
// frame from 1, 0 the next; flags bit 0: a frame already in the image is not loaded again.
void AviImgLoad(AviFile& af, Qimg& img, int32_t frame, int32_t flags);
void AviSndSeek(AviFile& af, int64_t position);
void AviSndLoad(AviFile& af, SndRec& snd, int32_t position, int32_t count, int32_t flags);
// The sound loader's read callback: up to four seconds of source data.
void AviSndLoad_(AviFile& af, Buffer<uint8_t>& raw, int64_t& units, int64_t& bytes);
void AviCreate(AviFile& af, const std::string& name, double fps);
void AviImgSave(AviFile& af, const Qimg& img);
void AviSndSave(AviFile& af, const SndRec& snd);
void AviSetCustomInfo(AviFile& af, std::string_view tag, std::string_view text);
void AviWriteCustomInfo(AviFile& af);
// The text of the INFO item with the tag's first four characters; empty when there is none.
void AviGetCustomInfo(AviFile& af, std::string_view tag, std::string& text);
void AviClose(AviFile& af);
void AviInfo(const std::string& name, FFInfoRec& info);
// The number of AVI files open.
int32_t AviOpenCount();

// The movie dispatch's routines and the writer options of the output settings.
Owned<MviFile> AviOpenFile(const std::string& name, const FileScan& scan);
Owned<MviFile> AviCreateFile(const std::string& name, double fps, int32_t frames);
void AviWriterOptions(const FFSaveRec& settings);

}  // namespace kiv
