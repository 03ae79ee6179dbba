// The open HAV file: its header, page table and index, the frame coder state of a writer and the
// decoded frame of a reader, and the audio chain. One record is a reader or a writer.
//
// Layout: the 64-byte header, the page table of 256 index-page offsets at 64, index page 0 after
// it, then frames, further index pages and audio blocks in the order they were appended. A file
// that holds only sound has its audio blocks from offset 64 on.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "formats/mvi_file.h"
#include "foundation/bytes.h"
#include "foundation/files.h"
#include "foundation/memory.h"

namespace kiv::hav {

inline constexpr int64_t kHeaderBytes = 64;
inline constexpr int64_t kPageTableBytes = int64_t{256} * 4;
inline constexpr int32_t kPageEntries = 256;
inline constexpr int64_t kEntryBytes = 12;
inline constexpr int64_t kPageBytes = kPageEntries * kEntryBytes;
inline constexpr int32_t kMaxFrameCount = 256 * kPageEntries;  // what the page table addresses
inline constexpr int64_t kChunkBytes = 16;                     // every frame, chunk and audio block header
inline constexpr int64_t kStripEntryBytes = 20;
inline constexpr int64_t kPaletteChunkBytes = kChunkBytes + 768;
inline constexpr uint32_t kMaxStrips = 128;
inline constexpr int64_t kSmallFrame = 65520;  // a frame up to this size is read in one go
inline constexpr int64_t kReadSlack = 8192;    // the read buffer holds a frame and this much more
// Offsets are kept within 31 bits, so that every reader takes them as positive.
inline constexpr int64_t kMaxOffset = std::numeric_limits<int32_t>::max();

namespace chunk {
inline constexpr uint32_t kFrame = 1;
inline constexpr uint32_t kPalette = 2;
inline constexpr uint32_t kAudio = 3;
inline constexpr uint32_t kVideo = 4;
inline constexpr uint32_t kStrip = 5;
}  // namespace chunk

namespace codec {
inline constexpr uint32_t kFast = 1;     // clear: BEST
inline constexpr uint32_t kPredict = 2;  // BEST codes left-neighbour differences (BEST-P)
}  // namespace codec

namespace audio {
inline constexpr uint32_t kPcm8 = 1;
inline constexpr uint32_t kPcm16 = 3;
inline constexpr uint32_t kStereo = 4;
}  // namespace audio

struct Header {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bypp = 0;
    uint32_t codec = 0;
    int32_t frames = 0;
    int32_t keyEvery = 0;  // 0: only the first frame is a key frame
    double fps = 0;
    uint32_t audioFlags = 0;
    uint32_t sampleRate = 0;
    uint32_t firstAudio = 0;  // offset of the first audio block, 0 without audio
    uint32_t smallFrame = 0;
    int32_t totalSamples = 0;
};

struct Entry {
    uint32_t offset = 0;     // of the frame header
    uint32_t firstRead = 0;  // bytes from the frame header to the end of the first read's strips
    uint32_t flags = 0;      // bit 0: the frame carries a palette chunk
};
inline constexpr uint32_t kEntryPalette = 1;

struct AudioBlock {
    uint32_t next = 0;
    int64_t frames = 0;
};

void StoreU32(std::span<uint8_t> out, size_t pos, uint32_t value);

class HAVFile final : public MviFile {
public:
    void Open(const std::string& name);
    void Create(const std::string& name, double fps);

    MviState State() const override;
    void SetPos(int32_t frame) override;
    void ImgLoad(Qimg& img, int32_t frame, int32_t flags, Qimg* alpha) override;
    bool HasSoundReader() const override { return !writing_; }
    void SndLoad(SndRec& snd, int32_t position, int32_t count, int32_t flags) override;
    void ImgSave(const Qimg& img) override;
    void SndSave(const SndRec& snd) override;
    void Close() override;

    const Header& header() const { return hdr_; }
    const KivWaveFormat& wave() const { return wave_; }
    int64_t fileSize() const { return fileSize_; }

private:
    // Index.
    void WriteHeader_();
    void LoadPage_(int32_t page);
    void WritePage_();
    const Entry& EntryOf_(int32_t frame);
    int32_t NearestKeyFrame_(int32_t frame) const;

    // Reading frames.
    void DecodeTo_(int32_t frame);
    void DecodeFrame_(int32_t frame);
    void DecodeVideo_(ByteReader& r, uint32_t strips, uint32_t inFirstRead, int64_t filePos);
    void DecodeStrip_(std::span<const uint8_t> data, int64_t row, int64_t rows, bool coded);
    void FindPalette_(int32_t from, int32_t to);

    // Writing frames.
    void StartVideo_(const Qimg& src);
    void DecidePrediction_(const Qimg& src);
    int32_t Code_(std::span<const uint8_t> source, std::span<uint8_t> out, const uint8_t* reference, int64_t rows,
                  bool delta) const;

    // Audio.
    AudioBlock ReadBlock_(uint32_t offset);
    void LoadBlock_(uint32_t offset);
    void SndSeek_(int64_t position);
    void MoveAudio_(int64_t shift);

    OpenFile file_;
    Header hdr_;
    std::array<uint32_t, 256> pages_{};
    std::array<Entry, kPageEntries> page_{};
    int32_t loadedPage_ = -1;
    int64_t frameSize_ = 0;
    int64_t fileSize_ = 0;
    int32_t position_ = 0;  // frames done: the frame that the position stands on, 0 before the first
    bool writing_ = false;
    bool prediction_ = false;
    bool headerWritten_ = false;
    KivWaveFormat wave_{};

    // A reader decodes into a frame of its own, so that any order of loads gives the frames of
    // reading from the start, whatever the caller's image holds.
    Buffer<uint8_t> frame_;
    std::array<uint8_t, 768> framePal_{};  // the palette in force at the decoded frame, B, G, R
    int32_t decoded_ = 0;                  // the frame that frame_ holds, 0 for none
    Buffer<uint8_t> readBuf_;

    // Writer: the last palette written, the reference of delta coding, and the frame being built.
    std::array<uint8_t, 768> lastPal_{};
    Buffer<uint8_t> prev_;
    Buffer<uint8_t> predict_;  // left-neighbour differences of BEST-P
    Buffer<uint8_t> out_;

    Buffer<uint8_t> audioBuf_;
    int64_t audioBytes_ = 0;  // valid bytes of audioBuf_
    int64_t audioRead_ = 0;
    uint32_t chain_ = 0;  // reader: the next block to read; writer: the last block written
    int32_t audioBlocks_ = 0;
    int32_t samples_ = 0;  // reader: where a sequential load continues; writer: frames written
    bool audioPositioned_ = false;
};

}  // namespace kiv::hav
