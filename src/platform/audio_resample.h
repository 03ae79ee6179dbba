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
#include <vector>

#include "kiv.h"
#include "platform/audio_codec.h"

namespace kiv {

// The frames of n x toRate / fromRate, rounded half up.
int64_t RoundedFrames(int64_t frames, int64_t fromRate, int64_t toRate);

// The layout of a channel mask with that many channels, else the default one of the count.
AVChannelLayout LayoutFor(int channels, uint64_t mask);

// A channel layout that may own a channel map.
class OwnedLayout {
public:
    OwnedLayout() = default;
    ~OwnedLayout() { av_channel_layout_uninit(&layout_); }
    OwnedLayout(const OwnedLayout&) = delete;
    OwnedLayout& operator=(const OwnedLayout&) = delete;
    bool Assign(const AVChannelLayout& other) {
        av_channel_layout_uninit(&layout_);
        return av_channel_layout_copy(&layout_, &other) == 0;
    }
    const AVChannelLayout& get() const { return layout_; }

private:
    AVChannelLayout layout_{};
};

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

// A conversion of a sound that arrives in pieces into a PCM format. libswresample's state goes
// from piece to piece, so the pieces join as the whole sound converted at once would: each piece
// gives the frames that can be computed from the sound so far and holds back the few that its
// filter needs later frames for; the piece marked last gives those too. The sound is extended at
// both ends by point reflection, so that it neither fades in nor out, and n frames in all give
// n x new rate / old rate frames, rounded, with no delay.
//
// A sound may be the part from frame first on of a longer one: its output frames are then the
// longer sound's, from first x new rate / old rate, rounded, to (first + n) x new rate / old rate,
// so that the parts of a sound converted one by one neither drift nor shift.
class PcmStream {
public:
    // None when libswresample refuses the formats.
    static std::unique_ptr<PcmStream> Open(const AVChannelLayout& layout, int rate, const KivWaveFormat& dst,
                                           int64_t first = 0);
    int Rate() const { return rate_; }
    // The most frames that the next piece of that many frames gives.
    int64_t Capacity(int64_t frames) const;
    // Converts a piece, which is in the stream's layout and rate; produced is the bytes written,
    // at most the whole frames that fit into out. An empty last piece gives what is held back.
    AudioResult Convert(const PcmPiece& piece, bool last, std::span<uint8_t> out, int64_t& produced);

private:
    PcmStream(Swr swr, int64_t channels, int rate, const KivWaveFormat& dst, int64_t first);
    bool Take(int64_t count);
    bool Start();
    void KeepTail(int64_t count);
    bool FeedTrailingPadding();
    bool Drain();
    bool Feed(const double* frames, int64_t count);
    int Convert_(const double* frames, int64_t count);

    Swr swr_;
    int64_t channels_;
    int rate_;
    KivWaveFormat dst_;
    int64_t first_;
    int64_t pad_ = 0;           // frames of padding at each end
    int64_t skip_ = 0;          // output frames of the leading padding still to leave out
    int64_t in_ = 0;            // frames of the sound taken so far
    int64_t written_ = 0;       // frames given so far
    bool started_ = false;      // the leading padding went in
    std::vector<double> head_;  // the first frames of the sound, until the padding can be made
    std::vector<double> tail_;  // the last frames of the sound, for the trailing padding
    std::vector<double> chunk_;
    std::vector<uint8_t> buffer_;
    // The step under way: where its frames go, how many it may give and how many it gave.
    std::span<uint8_t> out_;
    int64_t limit_ = 0;
    int64_t outFrames_ = 0;
};

// Converts a piece on its own into a PCM format, as a stream of that one piece does.
AudioResult ConvertPiece(const PcmPiece& piece, const KivWaveFormat& dst, std::span<uint8_t> out, int64_t& produced);

}  // namespace kiv
