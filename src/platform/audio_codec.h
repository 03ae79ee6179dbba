// Audio conversion: PCM between 8, 16, 24 and 32 bits at any rate and channel count
// (libswresample), and decoding of the compressed WAVE formats into PCM (libavcodec; 4-bit IMA
// ADPCM by its reference steps, see ima_adpcm.h).
//
// A format is given as the bytes of a WAVE format chunk: 16 bytes at least, extra format bytes
// after the first 18. PCM samples of 8 bits are unsigned, wider ones signed little-endian.
// Nothing here raises: every call returns an AudioResult, 0 for success.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "kiv.h"

namespace kiv {

enum class AudioResult : int32_t {
    Ok = 0,
    NotPossible = 1,    // no decoder or converter between the two formats
    InvalidFormat = 2,  // a format whose fields are missing, inconsistent or out of range
    NoMemory = 3,
    Failed = 4,   // the codec library refused its set-up or the data
    NotOpen = 5,  // a conversion without an open stream
};

// WAVE format tags.
namespace wave_tag {
inline constexpr uint16_t kPcm = 0x0001;
inline constexpr uint16_t kMsAdpcm = 0x0002;
inline constexpr uint16_t kIeeeFloat = 0x0003;
inline constexpr uint16_t kALaw = 0x0006;
inline constexpr uint16_t kMuLaw = 0x0007;
inline constexpr uint16_t kImaAdpcm = 0x0011;
inline constexpr uint16_t kGsm610 = 0x0031;
inline constexpr uint16_t kMpeg = 0x0050;
inline constexpr uint16_t kMpegLayer3 = 0x0055;
inline constexpr uint16_t kAc3 = 0x2000;
inline constexpr uint16_t kExtensible = 0xFFFE;
}  // namespace wave_tag

// The display name of a format tag; empty for a tag that this layer does not know.
std::string AudioTagName(uint16_t tag);

// True for a format whose data is a stream of frames of their own sizes (MPEG audio, AC-3): its
// block alignment is no unit of the data.
bool AudioFramed(std::span<const uint8_t> format);
// True for a format whose blocks decode alone, as they do in the stream: PCM, float, A-law, u-law
// and the ADPCM formats. The others (GSM, MPEG audio, AC-3) carry the decoder's state from block
// to block.
bool AudioBlocksStandAlone(std::span<const uint8_t> format);

// What a stream of frames (MPEG audio, AC-3) holds, found from its frames alone without decoding
// them: the sample frames of its whole frames, and the most sample frames that a byte of a frame
// gives.
class AudioFrameScan {
public:
    // None for a format that is no stream of frames, or when the library cannot parse it.
    static std::unique_ptr<AudioFrameScan> Open(std::span<const uint8_t> format);
    ~AudioFrameScan();
    AudioFrameScan(const AudioFrameScan&) = delete;
    AudioFrameScan& operator=(const AudioFrameScan&) = delete;

    // The next bytes of the stream.
    void Add(std::span<const uint8_t> data);
    // Takes the last frame, unless the stream cut it short.
    void Finish();
    int64_t Frames() const { return frames_; }
    double MostPerByte() const { return mostPerByte_; }

    struct Impl;

private:
    explicit AudioFrameScan(std::unique_ptr<Impl> impl);
    void Count(int duration, int size);
    std::unique_ptr<Impl> impl_;
    int64_t frames_ = 0;
    double mostPerByte_ = 0;
};

// The PCM format that a source decodes to: its own rate and channels, and its own bits for PCM
// (also inside WAVE_FORMAT_EXTENSIBLE), 16 bits for every compressed format.
AudioResult AudioSuggestPcm(std::span<const uint8_t> format, KivWaveFormat& pcm);

// One conversion from a source format to a PCM format.
//
// Each step converts one piece of the source. The decoder and the resampler keep their state from
// step to step, so that the pieces join as the whole source converted at once would: n PCM
// frames give n x new rate / old rate frames in all, rounded, with no delay (see PcmStream), and
// a resampled step holds back the few frames that need the next step's data. A trailing part of
// a source block leads the next step's data; a step converts whole blocks only. The step marked
// as the source's end also gives what the decoder and the resampler still hold, and the stream
// then starts afresh. Output beyond the destination's capacity is dropped.
class AudioStream {
public:
    static AudioResult Open(std::span<const uint8_t> srcFormat, const KivWaveFormat& dstFormat,
                            std::unique_ptr<AudioStream>& stream);
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // The destination bytes that srcBytes of source give in the next step at most, counting what
    // the steps before held back: exact for a new stream of PCM, A-law, u-law, float, the ADPCM
    // formats and GSM; for MPEG audio and AC-3 an estimate from the byte rate.
    AudioResult Size(int64_t srcBytes, int64_t& dstBytes) const;
    AudioResult Convert(std::span<const uint8_t> src, std::span<uint8_t> dst, bool end, int64_t& produced);
    // Makes the source, from the next step on, the part from that frame on of a longer sound (see
    // PcmStream); for a stream that has not begun.
    void StartAt(int64_t frames);

    struct Impl;

private:
    explicit AudioStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kiv
