// AVI files over the RIFF chunk layer: the headers, the streams with their formats, the idx1
// index and the OpenDML indexes (indx, ix##, AVIX) of large files, raw access to a stream's
// chunks and samples, and extra-data chunks such as the INFO list. The writer creates streams
// when their first data comes, keeps the index in memory and completes the headers and the index
// at close. Failures are returned as result codes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/ff_basic.h"
#include "formats/riff.h"
#include "foundation/files.h"

namespace kiv {

enum class AviResult : int32_t {
    Ok = 0,
    CannotOpen = 1,   // the file cannot be opened or created
    NotAvi = 2,       // no RIFF AVI form, or headers that do not fit their chunks
    NoIndex = 3,      // the file has neither an idx1 nor an OpenDML index
    NoStream = 4,     // the file has no stream of the type asked
    BadIndex = 5,     // an index entry or a sample position outside the stream
    CannotRead = 6,   // the data cannot be read
    CannotWrite = 7,  // the data cannot be written
    TooLarge = 8,     // the file would exceed the 32-bit sizes of the format
    NoData = 9,       // no extra-data chunk of that id
    BadFormat = 10,   // a stream format that is refused
};

namespace avi_type {
inline constexpr uint32_t kVideo = FFMakeFourCC('v', 'i', 'd', 's');
inline constexpr uint32_t kAudio = FFMakeFourCC('a', 'u', 'd', 's');
}  // namespace avi_type

inline constexpr int32_t kAviStreamHeaderBytes = 56;

// The stream header (strh) of a stream.
struct AviStreamHeader {
    uint32_t type = 0;
    uint32_t handler = 0;
    uint32_t flags = 0;
    uint16_t priority = 0;
    uint16_t language = 0;
    uint32_t initialFrames = 0;
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t suggestedBufferSize = 0;
    int32_t quality = -1;
    uint32_t sampleSize = 0;
    int16_t frame[4] = {0, 0, 0, 0};  // left, top, right, bottom
};

struct AviChunkRef {
    int64_t offset = 0;  // the chunk's first data byte
    uint32_t size = 0;
    bool key = false;
};

struct AviStream {
    AviStreamHeader header;
    std::vector<uint8_t> format;     // the strf chunk as stored
    std::vector<AviChunkRef> index;  // the stream's chunks in order
    // Audio: the first sample of each chunk, and one more entry for the total.
    std::vector<int64_t> firstSample;
    // Samples: frames of video, blocks of audio (bytes / sampleSize, or chunks when it is 0).
    int64_t Length() const { return firstSample.empty() ? 0 : firstSample.back(); }
};

class AviReader {
public:
    AviResult Open(const std::string& name);
    bool IsOpen() const { return file_.IsOpen(); }
    uint32_t MaxBytesPerSec() const { return maxBytesPerSec_; }
    // The first stream of a type, or nullptr.
    const AviStream* Stream(uint32_t type) const;
    // The data of chunk i of a stream.
    AviResult ReadChunk(const AviStream& stream, int64_t i, std::vector<uint8_t>& data) const;
    // The data of chunk i into out, which must be of its size.
    AviResult ReadChunk(const AviStream& stream, int64_t i, std::span<uint8_t> out) const;
    // Whole samples from sample start on, as many as fit in capacity bytes (count -1), or at
    // most count of them; at least one sample of a stream without a fixed sample size.
    AviResult Read(const AviStream& stream, int64_t start, int64_t count, int64_t capacity, std::vector<uint8_t>& data,
                   int64_t& samples) const;
    // The data of the first top-level chunk of the id; for a LIST id, of the first LIST whose
    // form is the first four bytes asked for (INFO), the form included.
    AviResult ReadData(uint32_t id, std::vector<uint8_t>& data) const;

private:
    AviResult ReadHeaders(const RiffChunk& hdrl);
    AviResult ReadIndex1(const RiffChunk& idx1);
    AviResult ReadSuperIndex(AviStream& stream, std::span<const uint8_t> indx);
    bool ReadBytes(int64_t offset, std::span<uint8_t> out) const;
    void Complete(AviStream& stream) const;

    OpenFile file_;
    uint32_t maxBytesPerSec_ = 0;
    int64_t moviOffset_ = 0;  // the 'movi' form type of the first RIFF
    std::vector<AviStream> streams_;
    std::vector<bool> superIndexed_;
    struct Extra {
        uint32_t id;
        uint32_t form;
        int64_t offset;
        uint32_t size;
    };
    std::vector<Extra> extras_;
};

class AviWriter {
public:
    // limit: the largest file that the 32-bit sizes describe; smaller for tests.
    explicit AviWriter(int64_t limit = kMaxFile) : limit_(limit) {}
    AviResult Create(const std::string& name);
    bool IsOpen() const { return file_.IsOpen(); }
    // A new stream; returns its number in stream.
    AviResult CreateStream(const AviStreamHeader& header, int32_t& stream);
    AviResult SetFormat(int32_t stream, std::span<const uint8_t> format);
    // Appends one chunk of samples (frames: 1 each; audio: bytes / sample size). A write that
    // would make the file too large writes nothing.
    AviResult Write(int32_t stream, std::span<const uint8_t> data, int64_t samples, bool key);
    // An extra-data chunk written with the headers (only LIST INFO is kept).
    AviResult WriteData(uint32_t id, std::span<const uint8_t> data);
    // Room before the data for an INFO list that WriteData gives after the data has begun.
    void ReserveData(int64_t bytes) { reserveData_ = bytes; }
    // Writes the headers and the index and closes the file.
    AviResult Close();

    static constexpr int64_t kMaxFile = int64_t{0xFFFFFFFF} + 8 - 1;  // RIFF size 32 bits, even

private:
    struct Stream {
        AviStreamHeader header;
        std::vector<uint8_t> format;
        int64_t samples = 0;
        uint32_t largest = 0;
    };
    struct Entry {
        uint32_t id;
        uint32_t flags;
        uint32_t offset;  // from the 'movi' form type
        uint32_t size;
    };
    AviResult StartMovie();
    int64_t HeaderBytes() const;
    std::vector<uint8_t> Headers() const;

    OpenFile file_;
    int64_t limit_;
    std::vector<Stream> streams_;
    std::vector<uint8_t> info_;  // the INFO list's data
    std::vector<Entry> index_;
    int64_t reserve_ = 0;  // bytes before the movi list: headers and padding
    int64_t reserveData_ = 0;
    int64_t moviStart_ = 0;
    int64_t pos_ = 0;  // the end of the data written
    bool started_ = false;
};

}  // namespace kiv
