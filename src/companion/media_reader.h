// Frame- and sample-exact reading of a movie or sound file through libavformat and libavcodec.
// The file is opened by the reader itself and handed to one named demuxer, so that a name is
// never taken for a protocol, a playlist or a pattern. Opening scans the packets without decoding
// any: frame and sample counts are exact, and every frame and sample position can be sought;
// frame n read after a seek equals frame n read from the start. One thread; the libraries stay
// silent. Failures are returned, with a message.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kiv {

// Progress of the scan in percent; returning false stops it.
using ScanProgress = std::function<bool(double percent)>;

struct ReaderVideo {
    int32_t width = 0;
    int32_t height = 0;
    int64_t frames = 0;
    double fps = 0;
    int64_t bitRate = 0;        // bits per second, 0 when unknown
    bool mpeg2 = false;         // an MPEG-2 video stream
    bool systemStream = false;  // video in an MPEG program stream
};

struct ReaderAudio {
    int64_t samples = 0;  // sample frames
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t layer = 0;  // MPEG audio layer 1 to 3, else 0
    bool lsf = false;   // MPEG-2 low sampling frequencies
    int64_t bitRate = 0;
};

class MediaReader {
public:
    // demuxer: libavformat's name ("mpeg", "mpegvideo", "avi", "mp3"...). Null and a message when
    // the file does not open, or scanning was stopped (the message is then empty).
    static std::unique_ptr<MediaReader> Open(const std::string& path, const char* demuxer, const ScanProgress& progress,
                                             std::string& message);
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    bool HasVideo() const;
    bool HasAudio() const;
    const ReaderVideo& Video() const;
    const ReaderAudio& Audio() const;

    // Decodes frame n (from 0) into 24-bit blue, green, red rows of width * 3 bytes, top row first.
    bool ReadFrame(int64_t n, uint8_t* bgr);
    // Decodes count sample frames from position as 16-bit interleaved PCM; returns the frames
    // delivered, fewer at the end, -1 on failure.
    int64_t ReadSamples(int64_t position, int64_t count, int16_t* pcm);

private:
    struct State;
    explicit MediaReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace kiv
