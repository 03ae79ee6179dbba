// MPEG writing through libavcodec and libavformat: a video encoder and an audio encoder that each
// write an elementary stream to a file, and the multiplexer that joins two such streams into a
// program stream with the system-stream profile of its type. Files are opened by these routines
// themselves; libavformat never sees a name. Failures are returned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kiv {

// Type codes of MPEG output.
namespace mpeg_type {
inline constexpr int32_t kMpeg1 = 0;
inline constexpr int32_t kVcd = 1;
inline constexpr int32_t kMpeg2 = 2;
inline constexpr int32_t kSvcd = 3;
inline constexpr int32_t kDvd = 4;
}  // namespace mpeg_type

class MpegVideoStream {
public:
    ~MpegVideoStream();
    MpegVideoStream(const MpegVideoStream&) = delete;
    MpegVideoStream& operator=(const MpegVideoStream&) = delete;

    // Rates in bits per second; without vbr the stream keeps the rate. VCD keeps its own rate.
    bool SetBitRate(double rate, double minimum, double maximum, bool vbr);
    // 1 square pixels, 2 4:3, 3 16:9, 4 2.21:1 pictures.
    bool SetAspectRatio(int32_t code);
    // One frame of 24-bit blue, green, red rows, top row first, of the stream's size.
    bool Write(const uint8_t* bgr);
    // Flushes the encoder and closes the file; false when something could not be written.
    bool Close();

    struct State;  // defined where the streams are made

private:
    friend std::unique_ptr<MpegVideoStream> bbmpeg_create(const std::string&, int32_t, int32_t, int32_t, int32_t);
    friend std::unique_ptr<MpegVideoStream> ffmpeg_video_create(const std::string&, int32_t, int32_t, double, int32_t);
    explicit MpegVideoStream(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The encoder of higher quality, slower; the frame rate is a frame_rate_code.
std::unique_ptr<MpegVideoStream> bbmpeg_create(const std::string& name, int32_t width, int32_t height,
                                               int32_t frameRateCode, int32_t type);
// The fast encoder.
std::unique_ptr<MpegVideoStream> ffmpeg_video_create(const std::string& name, int32_t width, int32_t height, double fps,
                                                     int32_t type);

// MPEG-1 Layer II sound.
class MpegAudioStream {
public:
    ~MpegAudioStream();
    MpegAudioStream(const MpegAudioStream&) = delete;
    MpegAudioStream& operator=(const MpegAudioStream&) = delete;

    bool SetBitRate(int64_t bitsPerSecond);
    // Sample frames of 16-bit interleaved PCM.
    bool Write(const int16_t* pcm, int64_t frames);
    bool Close();

    struct State;  // defined where the streams are made

private:
    friend std::unique_ptr<MpegAudioStream> ffmpeg_audio_create(const std::string&, int32_t, int32_t, int32_t);
    explicit MpegAudioStream(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

std::unique_ptr<MpegAudioStream> ffmpeg_audio_create(const std::string& name, int32_t rate, int32_t channels,
                                                     int32_t audioFlag);

// Joins a video and an audio elementary stream into a program stream of the type; false, leaving
// a partial output for the caller to remove, when either cannot be read or the output written.
bool mpg_mplex(const std::string& output, const std::string& video, const std::string& audio, int32_t reserved,
               int32_t type, bool vbr);

}  // namespace kiv
