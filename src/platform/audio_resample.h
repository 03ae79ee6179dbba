// The PCM side of the audio layer: channel layouts, mixing and the conversion of one piece of
// samples into a PCM format through libswresample.
#pragma once

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "kiv.h"
#include "platform/audio_codec.h"

namespace kiv {

// The frames of n x toRate / fromRate, rounded half up.
int64_t RoundedFrames(int64_t frames, int64_t fromRate, int64_t toRate);

// The layout of a channel mask with that many channels, else the default one of the count.
AVChannelLayout LayoutFor(int channels, uint64_t mask);

struct SwrDeleter {
    void operator()(SwrContext* swr) const { swr_free(&swr); }
};
using Swr = std::unique_ptr<SwrContext, SwrDeleter>;

// A ready converter, or none when libswresample refuses the formats. Where its own matrix would
// not do, the mixing is set here: mono goes to every output at full level, every input goes to a
// mono output at an equal share, and layouts without named channels keep their common channels
// and repeat the inputs over further outputs.
Swr MakeSwr(const AVChannelLayout& out, AVSampleFormat outFormat, int outRate, const AVChannelLayout& in,
            AVSampleFormat inFormat, int inRate);

// Samples of a PCM format as doubles in [-1, 1), as libswresample scales them.
void UnpackPcm(std::span<const uint8_t> bytes, int bits, double* out);

// Fills count interleaved frames from frame first of a piece.
using FrameReader = std::function<void(int64_t first, int64_t count, double* out)>;

struct PcmPiece {
    int64_t frames = 0;
    const AVChannelLayout* layout = nullptr;
    int rate = 0;
    FrameReader read;
};

// Converts a piece into a PCM format; produced is the bytes written, at most the whole frames
// that fit into out.
AudioResult ConvertPiece(const PcmPiece& piece, const KivWaveFormat& dst, std::span<uint8_t> out, int64_t& produced);

}  // namespace kiv
