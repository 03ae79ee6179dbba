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

Padding PaddingFor(int64_t inRate, int64_t outRate) {
    if (inRate == outRate) return {};
    const int64_t reach = kFilterReach * std::max<int64_t>(1, (inRate + outRate - 1) / outRate);
    const int64_t common = std::gcd(inRate, outRate);
    const int64_t step = inRate / common;
    if (step > kMaxAlignedStep) return {reach, RoundedFrames(reach, inRate, outRate)};
    const int64_t in = (reach + step - 1) / step * step;
    return {in, in / step * (outRate / common)};
}

// libswresample's sample format for PCM of these bits, and the bytes of one of its samples.
AVSampleFormat OutputFormat(int bits) {
    if (bits == 8) return AV_SAMPLE_FMT_U8;
    return bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
}
int64_t ContainerBytes(int bits) { return bits == 24 ? 4 : bits / 8; }

// Takes converted frames, leaves out those that the leading padding gave, and writes the piece's
// frames into the destination; a 24-bit sample is the high three bytes of a 32-bit one.
class Writer {
public:
    Writer(const KivWaveFormat& dst, int64_t skip, int64_t limit, std::span<uint8_t> out)
        : samples_(dst.channels),
          sampleBytes_(dst.bitsPerSample / 8),
          containerBytes_(ContainerBytes(dst.bitsPerSample)),
          skip_(skip),
          limit_(limit),
          out_(out) {}

    void Take(const uint8_t* frames, int64_t count) {
        const int64_t skipped = std::min(count, skip_);
        skip_ -= skipped;
        frames += skipped * samples_ * containerBytes_;
        count = std::min(count - skipped, limit_ - written_);
        if (count <= 0) return;
        uint8_t* to = out_.data() + written_ * samples_ * sampleBytes_;
        if (sampleBytes_ == containerBytes_) {
            std::memcpy(to, frames, static_cast<size_t>(count * samples_ * sampleBytes_));
        } else {
            const int64_t high = containerBytes_ - sampleBytes_;
            for (int64_t i = 0; i < count * samples_; ++i)
                std::memcpy(to + i * sampleBytes_, frames + i * containerBytes_ + high,
                            static_cast<size_t>(sampleBytes_));
        }
        written_ += count;
    }
    int64_t Written() const { return written_; }

private:
    int64_t samples_;  // per frame
    int64_t sampleBytes_;
    int64_t containerBytes_;
    int64_t skip_;
    int64_t limit_;
    int64_t written_ = 0;
    std::span<uint8_t> out_;
};

// Runs frames through the converter into the writer; null input drains it.
class Feeder {
public:
    Feeder(SwrContext* swr, const KivWaveFormat& dst, Writer& writer)
        : swr_(swr), frameBytes_(dst.channels * ContainerBytes(dst.bitsPerSample)), writer_(writer) {}

    // The frames that came out, or a negative libswresample result.
    int Feed(const double* frames, int64_t count) {
        const int capacity = swr_get_out_samples(swr_, static_cast<int>(count));
        if (capacity < 0) return capacity;
        buffer_.resize(static_cast<size_t>(std::max(1, capacity) * frameBytes_));
        uint8_t* out = buffer_.data();
        const auto* in = reinterpret_cast<const uint8_t*>(frames);
        const int got = swr_convert(swr_, &out, capacity, frames != nullptr ? &in : nullptr, static_cast<int>(count));
        if (got > 0) writer_.Take(buffer_.data(), got);
        return got;
    }

private:
    SwrContext* swr_;
    int64_t frameBytes_;
    Writer& writer_;
    std::vector<uint8_t> buffer_;
};

// Feeds the padding before (leading) or after the piece: the piece's edge reflected through its
// end frame, so that the signal runs on with its slope instead of jumping.
bool FeedPadding(const PcmPiece& piece, int64_t pad, bool leading, Feeder& feeder) {
    if (pad == 0) return true;
    const int64_t channels = piece.layout->nb_channels;
    const int64_t edgeFrames = std::min(pad + 1, piece.frames);
    std::vector<double> edge(static_cast<size_t>(edgeFrames * channels));
    piece.read(leading ? 0 : piece.frames - edgeFrames, edgeFrames, edge.data());
    const int64_t anchor = leading ? 0 : edgeFrames - 1;
    std::vector<double> chunk;
    for (int64_t first = 0; first < pad; first += kChunkFrames) {
        const int64_t count = std::min(kChunkFrames, pad - first);
        chunk.resize(static_cast<size_t>(count * channels));
        for (int64_t j = 0; j < count; ++j) {
            const int64_t distance = leading ? pad - (first + j) : first + j + 1;
            const int64_t mirror =
                leading ? std::min(distance, edgeFrames - 1) : std::max<int64_t>(anchor - distance, 0);
            for (int64_t c = 0; c < channels; ++c)
                chunk[j * channels + c] = 2 * edge[anchor * channels + c] - edge[mirror * channels + c];
        }
        if (feeder.Feed(chunk.data(), count) < 0) return false;
    }
    return true;
}

bool FeedBody(const PcmPiece& piece, Feeder& feeder) {
    std::vector<double> chunk;
    for (int64_t first = 0; first < piece.frames; first += kChunkFrames) {
        const int64_t count = std::min(kChunkFrames, piece.frames - first);
        chunk.resize(static_cast<size_t>(count * piece.layout->nb_channels));
        piece.read(first, count, chunk.data());
        if (feeder.Feed(chunk.data(), count) < 0) return false;
    }
    return true;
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

AudioResult ConvertPiece(const PcmPiece& piece, const KivWaveFormat& dst, std::span<uint8_t> out, int64_t& produced) {
    produced = 0;
    if (piece.frames <= 0) return AudioResult::Ok;
    const int64_t blockAlign = dst.blockAlign;
    const int64_t limit = std::min(RoundedFrames(piece.frames, piece.rate, dst.samplesPerSec),
                                   static_cast<int64_t>(out.size()) / blockAlign);
    if (limit <= 0) return AudioResult::Ok;
    const AVChannelLayout outLayout = LayoutFor(dst.channels, 0);
    const Swr swr = MakeSwr(outLayout, OutputFormat(dst.bitsPerSample), static_cast<int>(dst.samplesPerSec),
                            *piece.layout, AV_SAMPLE_FMT_DBL, piece.rate);
    if (swr == nullptr) return AudioResult::Failed;

    const Padding pad = PaddingFor(piece.rate, dst.samplesPerSec);
    Writer writer(dst, pad.out, limit, out);
    Feeder feeder(swr.get(), dst, writer);
    if (!FeedPadding(piece, pad.in, true, feeder) || !FeedBody(piece, feeder) ||
        !FeedPadding(piece, pad.in, false, feeder))
        return AudioResult::Failed;
    for (int got = 1; got > 0;) {
        got = feeder.Feed(nullptr, 0);
        if (got < 0) return AudioResult::Failed;
    }
    produced = writer.Written() * blockAlign;
    return AudioResult::Ok;
}

}  // namespace kiv
