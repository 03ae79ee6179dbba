// The video decompressors: every codec that libavcodec knows, opened from an AVI stream's format
// or from a demuxer's stream, delivering frames by number in showing order. A frame is found
// again after a seek by the chunk that it came from, so that frame n after a seek equals frame n
// read from the start, also with B-frames; reading in order decodes each chunk once. Failures
// are returned.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct AVCodecParameters;

namespace kiv {

// Where a decoder takes the chunks of its stream from.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    virtual int64_t Count() const = 0;
    virtual bool IsKey(int64_t i) const = 0;
    virtual bool IsEmpty(int64_t i) const = 0;
    virtual bool Read(int64_t i, std::vector<uint8_t>& data) = 0;
};

struct DecodedFrame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bpp = 0;                     // 8 with a palette, 15 (5-5-5), 24 or 32 (blue, green, red, alpha)
    std::vector<uint8_t> pixels;         // top row first, width x bytes per pixel each
    std::array<uint8_t, 768> palette{};  // 8 bits: blue, green, red
};

// The most pixels that one byte of any codec's data describes: a key frame of one flat colour at
// 3840 x 2160 comes to 3614 pixels a byte with x264, the densest coder measured, 2662 with FFV1.
inline constexpr int64_t kMostPixelsPerByte = 16384;

class VideoDecoder {
public:
    // A decoder opens only for frames that the stream's largest chunk, of largestChunk bytes, can
    // describe at kMostPixelsPerByte: a larger frame belongs to a damaged file or one made to
    // exhaust the decoder, which would allocate it before it reads a byte.
    // From the format of an AVI video stream (a bitmap info header and what follows it: colours,
    // codec data) and the stream's handler; nullptr when no decoder serves it.
    static std::unique_ptr<VideoDecoder> Open(std::span<const uint8_t> bitmapInfo, uint32_t handler,
                                              int64_t largestChunk);
    // From a demuxer's stream; palette: the colours that the stream starts with, 0xAARRGGBB.
    static std::unique_ptr<VideoDecoder> Open(const AVCodecParameters& parameters, std::span<const uint32_t> palette,
                                              int64_t largestChunk);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Frame n (from 0); an empty chunk shows the frame before it. False when the frame cannot be
    // read or decoded.
    bool Frame(ChunkSource& source, int64_t n, DecodedFrame& out);

    struct State;

private:
    explicit VideoDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace kiv
