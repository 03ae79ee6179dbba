#include "platform/audio_resample.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace kiv {
namespace {

constexpr int64_t kChunkFrames = 16384;
// Input frames beyond an end that libswresample's default filter reaches, per whole factor of
// down-sampling.
constexpr int64_t kFilterReach = 32;
// A padding of whole steps of the two rates' ratio puts the piece's first frame exactly on an
// output frame; for a ratio with a longer step the padding's output is rounded instead.
constexpr int64_t kMaxAlignedStep = int64_t{1} << 18;

struct Padding {
    int64_t in = 0;   // frames added before and after the piece
    int64_t out = 0;  // the output frames that the leading ones give
};

// The padding for a sound whose first frame is frame first of a longer one. Whole steps of the
// two rates' ratio, shifted by first, put the output on the longer sound's frames: frame j at
// j x old rate / new rate input frames from its start. For a ratio with a longer step the
// padding's output is rounded instead.
Padding PaddingFor(int64_t inRate, int64_t outRate, int64_t first) {
    if (inRate == outRate || inRate <= 0 || outRate <= 0) return {};
    const int64_t reach = kFilterReach * std::max<int64_t>(1, (inRate + outRate - 1) / outRate);
    const int64_t common = std::gcd(inRate, outRate);
    const int64_t step = inRate / common;
    if (step > kMaxAlignedStep) return {reach, RoundedFrames(reach, inRate, outRate)};
    const int64_t in = reach + ((first - reach) % step + step) % step;
    const int64_t steps = (in - first) / step;  // exact, and below 0 for a first beyond the padding
    return {in, RoundedFrames(first, inRate, outRate) + steps * (outRate / common)};
}

// libswresample's sample format for PCM of these bits, and the bytes of one of its samples.
AVSampleFormat OutputFormat(int bits) {
    if (bits == 8) return AV_SAMPLE_FMT_U8;
    return bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
}
int64_t ContainerBytes(int bits) { return bits == 24 ? 4 : bits / 8; }

// The padding before (leading) or after the piece: the edge of the sound reflected through its
// end frame, so that the signal runs on with its slope instead of jumping. edge holds the first or
// the last frames of the sound, at most pad + 1.
void MakePadding(std::span<const double> edge, int64_t channels, int64_t first, int64_t count, int64_t pad,
                 bool leading, double* out) {
    const int64_t edgeFrames = static_cast<int64_t>(edge.size()) / channels;
    const int64_t anchor = leading ? 0 : edgeFrames - 1;
    for (int64_t j = 0; j < count; ++j) {
        const int64_t distance = leading ? pad - (first + j) : first + j + 1;
        const int64_t mirror = leading ? std::min(distance, edgeFrames - 1) : std::max<int64_t>(anchor - distance, 0);
        for (int64_t c = 0; c < channels; ++c)
            out[j * channels + c] = 2 * edge[anchor * channels + c] - edge[mirror * channels + c];
    }
}

}  // namespace

int64_t RoundedFrames(int64_t frames, int64_t fromRate, int64_t toRate) {
    const auto n = static_cast<uint64_t>(frames);
    const auto from = static_cast<uint64_t>(fromRate);
    const auto to = static_cast<uint64_t>(toRate);
    const uint64_t part = n % from * to;  // below 2^64 for rates of 32 bits
    const uint64_t rest = part % from;
    return static_cast<int64_t>(n / from * to + part / from + (2 * rest >= from ? 1 : 0));
}

AVChannelLayout LayoutFor(int channels, uint64_t mask) {
    AVChannelLayout layout{};
    if (mask != 0 && std::popcount(mask) == channels && av_channel_layout_from_mask(&layout, mask) == 0) return layout;
    av_channel_layout_default(&layout, channels);
    return layout;
}

namespace {

int ConfigureMix(SwrContext* swr, const AVChannelLayout& in, const AVChannelLayout& out) {
    const int inputs = in.nb_channels;
    const int outputs = out.nb_channels;
    const bool named = in.order == AV_CHANNEL_ORDER_NATIVE && out.order == AV_CHANNEL_ORDER_NATIVE;
    if ((named && inputs > 1 && outputs > 1) || av_channel_layout_compare(&in, &out) == 0) return 0;
    std::vector<double> matrix(static_cast<size_t>(inputs) * static_cast<size_t>(outputs), 0.0);
    for (int o = 0; o < outputs; ++o) {
        double* row = matrix.data() + static_cast<ptrdiff_t>(o) * inputs;
        if (outputs == 1)
            std::fill(row, row + inputs, 1.0 / inputs);
        else
            row[o % inputs] = 1.0;
    }
    return swr_set_matrix(swr, matrix.data(), inputs);
}

}  // namespace

Swr MakeSwr(const AVChannelLayout& out, AVSampleFormat outFormat, int outRate, const AVChannelLayout& in,
            AVSampleFormat inFormat, int inRate) {
    // Channels of a PCM format have no names of their own: with as many on both sides they pass
    // through in their order.
    const AVChannelLayout& target = out.nb_channels == in.nb_channels ? in : out;
    SwrContext* created = nullptr;
    // libswresample only reads the layouts.
    if (swr_alloc_set_opts2(&created, const_cast<AVChannelLayout*>(&target), outFormat, outRate,
                            const_cast<AVChannelLayout*>(&in), inFormat, inRate, 0, nullptr) < 0)
        return nullptr;
    Swr swr(created);
    if (ConfigureMix(created, in, target) < 0 || swr_init(created) < 0) return nullptr;
    return swr;
}

void UnpackPcm(std::span<const uint8_t> bytes, int bits, double* out) {
    const size_t width = static_cast<size_t>(bits) / 8;
    const uint8_t* p = bytes.data();
    for (size_t i = 0; i + width <= bytes.size(); i += width, p += width) {
        switch (bits) {
            case 8: *out++ = (p[0] - 128) / 128.0; break;
            case 16: *out++ = static_cast<int16_t>(p[0] | p[1] << 8) / 32768.0; break;
            case 24:
                *out++ = static_cast<int32_t>(static_cast<uint32_t>(p[0] << 8 | p[1] << 16) |
                                              static_cast<uint32_t>(p[2]) << 24) /
                         2147483648.0;
                break;
            default:
                *out++ = static_cast<int32_t>(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
                                              static_cast<uint32_t>(p[3]) << 24) /
                         2147483648.0;
                break;
        }
    }
}

std::unique_ptr<PcmStream> PcmStream::Open(const AVChannelLayout& layout, int rate, const KivWaveFormat& dst,
                                           int64_t first) {
    const AVChannelLayout outLayout = LayoutFor(dst.channels, 0);
    Swr swr = MakeSwr(outLayout, OutputFormat(dst.bitsPerSample), static_cast<int>(dst.samplesPerSec), layout,
                      AV_SAMPLE_FMT_DBL, rate);
    if (swr == nullptr) return nullptr;
    return std::unique_ptr<PcmStream>(new PcmStream(std::move(swr), layout.nb_channels, rate, dst, first));
}

PcmStream::PcmStream(Swr swr, int64_t channels, int rate, const KivWaveFormat& dst, int64_t first)
    : swr_(std::move(swr)), channels_(channels), rate_(rate), dst_(dst), first_(first) {
    const Padding pad = PaddingFor(rate, dst.samplesPerSec, first);
    pad_ = pad.in;
    skip_ = pad.out;
}

int64_t PcmStream::Capacity(int64_t frames) const {
    return RoundedFrames(first_ + in_ + frames, rate_, dst_.samplesPerSec) -
           RoundedFrames(first_, rate_, dst_.samplesPerSec) - written_;
}

AudioResult PcmStream::Convert(const PcmPiece& piece, bool last, std::span<uint8_t> out, int64_t& produced) {
    produced = 0;
    out_ = out;
    outFrames_ = 0;
    limit_ = std::min(Capacity(std::max<int64_t>(piece.frames, 0)), static_cast<int64_t>(out.size()) / dst_.blockAlign);
    bool ok = true;
    for (int64_t first = 0; ok && first < piece.frames; first += kChunkFrames) {
        const int64_t count = std::min(kChunkFrames, piece.frames - first);
        chunk_.resize(static_cast<size_t>(count * channels_));
        piece.read(first, count, chunk_.data());
        ok = Take(count);
    }
    if (ok && last && in_ > 0) ok = (started_ || Start()) && FeedTrailingPadding() && Drain();
    produced = outFrames_ * dst_.blockAlign;
    return ok ? AudioResult::Ok : AudioResult::Failed;
}

// Takes the frames in chunk_. The leading padding is made from the sound's first pad + 1 frames,
// so the frames wait until that many have come, whatever the pieces' sizes.
bool PcmStream::Take(int64_t count) {
    in_ += count;
    KeepTail(count);
    if (started_) return Feed(chunk_.data(), count);
    head_.insert(head_.end(), chunk_.begin(), chunk_.begin() + static_cast<ptrdiff_t>(count * channels_));
    return static_cast<int64_t>(head_.size()) < (pad_ + 1) * channels_ || Start();
}

bool PcmStream::Start() {
    started_ = true;
    const std::vector<double> head = std::move(head_);
    const auto edge =
        std::span<const double>(head).first(std::min(head.size(), static_cast<size_t>((pad_ + 1) * channels_)));
    for (int64_t first = 0; first < pad_; first += kChunkFrames) {
        const int64_t count = std::min(kChunkFrames, pad_ - first);
        chunk_.resize(static_cast<size_t>(count * channels_));
        MakePadding(edge, channels_, first, count, pad_, true, chunk_.data());
        if (!Feed(chunk_.data(), count)) return false;
    }
    return Feed(head.data(), static_cast<int64_t>(head.size()) / channels_);
}

// Keeps the last pad + 1 frames of the sound, from which the trailing padding is made.
void PcmStream::KeepTail(int64_t count) {
    if (pad_ == 0) return;
    const auto keep = static_cast<size_t>((pad_ + 1) * channels_);
    tail_.insert(tail_.end(), chunk_.begin(), chunk_.begin() + static_cast<ptrdiff_t>(count * channels_));
    if (tail_.size() > keep) tail_.erase(tail_.begin(), tail_.end() - static_cast<ptrdiff_t>(keep));
}

bool PcmStream::FeedTrailingPadding() {
    for (int64_t first = 0; first < pad_; first += kChunkFrames) {
        const int64_t count = std::min(kChunkFrames, pad_ - first);
        chunk_.resize(static_cast<size_t>(count * channels_));
        MakePadding(tail_, channels_, first, count, pad_, false, chunk_.data());
        if (!Feed(chunk_.data(), count)) return false;
    }
    return true;
}

bool PcmStream::Drain() {
    for (int got = 1; got > 0;) {
        got = Convert_(nullptr, 0);
        if (got < 0) return false;
    }
    return true;
}

bool PcmStream::Feed(const double* frames, int64_t count) { return Convert_(frames, count) >= 0; }

// Runs frames through the converter, null input draining it, and takes what comes out: the frames
// that the leading padding gave are left out, and a 24-bit sample is the high three bytes of a
// 32-bit one. Returns the frames that came out, or a negative libswresample result.
int PcmStream::Convert_(const double* frames, int64_t count) {
    const int64_t containerBytes = ContainerBytes(dst_.bitsPerSample);
    const int64_t frameBytes = dst_.channels * containerBytes;
    const int capacity = swr_get_out_samples(swr_.get(), static_cast<int>(count));
    if (capacity < 0) return capacity;
    buffer_.resize(static_cast<size_t>(std::max(1, capacity) * frameBytes));
    uint8_t* to = buffer_.data();
    const auto* in = reinterpret_cast<const uint8_t*>(frames);
    const int got = swr_convert(swr_.get(), &to, capacity, frames != nullptr ? &in : nullptr, static_cast<int>(count));
    if (got <= 0) return got;
    const int64_t skipped = std::min<int64_t>(got, skip_);
    skip_ -= skipped;
    const int64_t taken = std::min(got - skipped, limit_ - outFrames_);
    if (taken <= 0) return got;
    const int64_t sampleBytes = dst_.bitsPerSample / 8;
    const uint8_t* from = buffer_.data() + skipped * frameBytes;
    uint8_t* into = out_.data() + outFrames_ * dst_.blockAlign;
    if (sampleBytes == containerBytes) {
        std::memcpy(into, from, static_cast<size_t>(taken * frameBytes));
    } else {
        const int64_t high = containerBytes - sampleBytes;
        for (int64_t i = 0; i < taken * dst_.channels; ++i)
            std::memcpy(into + i * sampleBytes, from + i * containerBytes + high, static_cast<size_t>(sampleBytes));
    }
    outFrames_ += taken;
    written_ += taken;
    return got;
}

AudioResult ConvertPiece(const PcmPiece& piece, const KivWaveFormat& dst, std::span<uint8_t> out, int64_t& produced) {
    produced = 0;
    if (piece.frames <= 0) return AudioResult::Ok;
    const std::unique_ptr<PcmStream> stream = PcmStream::Open(*piece.layout, piece.rate, dst);
    if (stream == nullptr) return AudioResult::Failed;
    return stream->Convert(piece, true, out, produced);
}

}  // namespace kiv
