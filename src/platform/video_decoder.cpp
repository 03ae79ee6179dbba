#include "platform/video_decoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/libav_log.h"
#include "platform/yuv_colours.h"

namespace kiv {
namespace {

constexpr size_t kBitmapInfoBytes = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr size_t kColours = 256;
constexpr int kMaxSteps = 8;  // keys stepped back when a frame depends on the group before its key
constexpr int32_t kMaxSide = 1 << 15;
constexpr int64_t kMaxPixels = (int64_t{1} << 31) / 4;  // a frame of 32 bits stays within 31 bits of size

bool SizeFits(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

bool Describable(int64_t width, int64_t height, int64_t largestChunk) {
    const int64_t chunk = std::clamp<int64_t>(largestChunk, 0, int64_t{1} << 40);  // so that the product fits
    return SizeFits(width, height) && width * height <= chunk * kMostPixelsPerByte;
}

uint32_t Le32(std::span<const uint8_t> p, size_t at) {
    return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
           static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}

bool IsFullFrames(uint32_t compression) {
    return compression == kBiRgb || compression == kBiBitfields ||
           compression == (static_cast<uint32_t>('D') | 'I' << 8 | 'B' << 16 | ' ' << 24);
}

}  // namespace

struct VideoDecoder::State {
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* ahead = nullptr;  // the next picture out of the decoder, not yet shown
    AVFrame* held = nullptr;   // the picture shown last, or to be shown
    int64_t aheadId = -1;
    int64_t heldId = -1;
    int64_t convertedId = -1;  // the picture that last holds
    bool haveAhead = false;
    bool haveHeld = false;
    SwsContext* scaler = nullptr;
    std::vector<uint32_t> palette;  // sent with the first chunk after every reset
    bool sendPalette = false;
    int64_t nextChunk = 0;  // the chunk that decoding takes next
    int64_t shown = -1;     // the frame last delivered
    bool drained = false;
    DecodedFrame last;  // the picture that convertedId names
    std::vector<uint8_t> data;

    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&ahead);
        av_frame_free(&held);
        av_packet_free(&packet);
        avcodec_free_context(&ctx);
    }

    bool Start(const AVCodec* codec) {
        packet = av_packet_alloc();
        ahead = av_frame_alloc();
        held = av_frame_alloc();
        ctx->thread_count = 1;
        return packet != nullptr && ahead != nullptr && held != nullptr && avcodec_open2(ctx, codec, nullptr) >= 0;
    }

    void Reset(int64_t chunk) {
        avcodec_flush_buffers(ctx);
        nextChunk = chunk;
        shown = -1;
        aheadId = heldId = convertedId = -1;
        haveAhead = haveHeld = false;
        av_frame_unref(ahead);
        av_frame_unref(held);
        drained = false;
        sendPalette = !palette.empty();
    }

    int64_t KeyAtOrBefore(const ChunkSource& source, int64_t i) const {
        while (i > 0 && !source.IsKey(i)) --i;
        return std::max<int64_t>(i, 0);
    }

    // Feeds the next chunk, or the end of the stream; false when nothing is left to feed.
    bool Feed(ChunkSource& source) {
        while (nextChunk < source.Count() && source.IsEmpty(nextChunk)) ++nextChunk;
        if (nextChunk >= source.Count()) {
            if (drained) return false;
            drained = true;
            avcodec_send_packet(ctx, nullptr);
            return true;
        }
        if (!source.Read(nextChunk, data)) return false;
        if (av_new_packet(packet, static_cast<int>(data.size())) < 0) return false;
        std::memcpy(packet->data, data.data(), data.size());
        packet->dts = nextChunk++;
        packet->pts = AV_NOPTS_VALUE;
        if (sendPalette) {
            uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
            if (side != nullptr) std::memcpy(side, palette.data(), AVPALETTE_SIZE);
            sendPalette = false;
        }
        avcodec_send_packet(ctx, packet);  // a chunk that the decoder refuses gives no frame
        av_packet_unref(packet);
        return true;
    }

    enum class Outcome { Found, Passed, Failed };

    // The next frame out of the decoder into ahead; false at the end of the stream.
    bool Receive(ChunkSource& source) {
        for (;;) {
            const int got = avcodec_receive_frame(ctx, ahead);
            if (got == AVERROR(EAGAIN)) {
                if (!Feed(source)) return false;
                continue;
            }
            if (got != 0) return false;
            // A frame is known by the chunk that was fed when it came out, less the decoder's
            // delay: that is its place in showing order.
            const int64_t id = ahead->pkt_dts != AV_NOPTS_VALUE ? ahead->pkt_dts - ctx->has_b_frames : aheadId + 1;
            aheadId = std::max(id, aheadId + 1);
            haveAhead = true;
            return true;
        }
    }

    // Frame t is the last picture whose place is not after t (a place without a picture, such as
    // an empty chunk's, shows the one before), or the stream's first picture before it.
    Outcome DecodeUntil(ChunkSource& source, int64_t t, bool fromStart, DecodedFrame& out) {
        for (;;) {
            if (!haveAhead && !Receive(source)) break;
            if (aheadId > t) {
                if (haveHeld) break;
                if (!fromStart) return Outcome::Passed;
                return Convert(ahead, aheadId, out) ? Outcome::Found : Outcome::Failed;
            }
            av_frame_unref(held);
            av_frame_move_ref(held, ahead);
            heldId = aheadId;
            haveHeld = true;
            haveAhead = false;
            if (heldId == t) break;
        }
        if (!haveHeld) return Outcome::Failed;
        return Convert(held, heldId, out) ? Outcome::Found : Outcome::Failed;
    }

    // The picture of frame into out, once for each picture.
    bool Convert(const AVFrame* frame, int64_t id, DecodedFrame& out) {
        if (id == convertedId) return true;
        convertedId = -1;
        const int w = frame->width, h = frame->height;
        if (!SizeFits(w, h)) return false;
        const auto format = static_cast<AVPixelFormat>(frame->format);
        int32_t bpp = 24;
        if (format == AV_PIX_FMT_PAL8) bpp = 8;
        if (format == AV_PIX_FMT_RGB555LE) bpp = 15;
        if (format == AV_PIX_FMT_BGRA || format == AV_PIX_FMT_BGR0) bpp = 32;
        out.width = w;
        out.height = h;
        out.bpp = bpp;
        const size_t row = static_cast<size_t>(w) * static_cast<size_t>((bpp + 7) / 8);
        out.pixels.resize(row * static_cast<size_t>(h));
        if (bpp == 24 && format != AV_PIX_FMT_BGR24) {
            scaler = sws_getCachedContext(scaler, w, h, format, w, h, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr,
                                          nullptr);
            if (scaler == nullptr) return false;
            TakeDeclaredColours(scaler, *frame);
            uint8_t* planes[1] = {out.pixels.data()};
            const int strides[1] = {static_cast<int>(row)};
            sws_scale(scaler, frame->data, frame->linesize, 0, h, planes, strides);
        } else {
            for (int y = 0; y < h; ++y)
                std::memcpy(&out.pixels[row * static_cast<size_t>(y)],
                            frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], row);
        }
        if (bpp == 8) {
            const auto* argb = reinterpret_cast<const uint32_t*>(frame->data[1]);
            for (size_t i = 0; i < kColours; ++i) {
                out.palette[3 * i] = static_cast<uint8_t>(argb[i]);
                out.palette[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
                out.palette[3 * i + 2] = static_cast<uint8_t>(argb[i] >> 16);
            }
        }
        convertedId = id;
        return true;
    }
};

std::unique_ptr<VideoDecoder> VideoDecoder::Open(std::span<const uint8_t> info, uint32_t handler,
                                                 int64_t largestChunk) {
    if (info.size() < kBitmapInfoBytes) return nullptr;
    const uint32_t headerSize =
        std::clamp<uint32_t>(Le32(info, 0), kBitmapInfoBytes, static_cast<uint32_t>(info.size()));
    const auto width = static_cast<int32_t>(Le32(info, 4));
    const auto height = static_cast<int32_t>(Le32(info, 8));
    const int bits = static_cast<int>(Le32(info, 12) >> 16);
    const uint32_t compression = Le32(info, 16);
    const uint32_t used = Le32(info, 32);
    if (!Describable(width, std::abs(static_cast<int64_t>(height)), largestChunk)) return nullptr;

    AVCodecID id = AV_CODEC_ID_RAWVIDEO;
    if (!IsFullFrames(compression)) {
        id = av_codec_get_id(std::array{avformat_get_riff_video_tags(), static_cast<const AVCodecTag*>(nullptr)}.data(),
                             compression);
        if (id == AV_CODEC_ID_NONE)
            id = av_codec_get_id(
                std::array{avformat_get_riff_video_tags(), static_cast<const AVCodecTag*>(nullptr)}.data(), handler);
    }
    KeepLibraryMessages();
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    if (codec == nullptr) return nullptr;
    auto state = std::make_unique<State>();
    state->ctx = avcodec_alloc_context3(codec);
    if (state->ctx == nullptr) return nullptr;
    AVCodecContext* ctx = state->ctx;
    ctx->width = width;
    ctx->height = std::abs(height);
    ctx->bits_per_coded_sample = bits;
    ctx->codec_tag = IsFullFrames(compression) ? 0 : compression;

    // The colours follow the header, whose size counts the codec's own data after the 40 bytes of
    // a bitmap info header. Writers that keep the size at 40 put that data after the colours.
    size_t colours = 0;
    if (bits > 0 && bits <= 8) {
        colours = std::min<size_t>(used != 0 ? used : size_t{1} << bits, kColours);
        colours = std::min(colours, (info.size() - headerSize) / 4);
        state->palette.assign(kColours, 0xFF000000);
        for (size_t i = 0; i < colours; ++i) state->palette[i] = 0xFF000000 | Le32(info, headerSize + 4 * i);
    }
    const size_t extraAt = headerSize > kBitmapInfoBytes ? kBitmapInfoBytes : headerSize + 4 * colours;
    const size_t extraEnd = headerSize > kBitmapInfoBytes ? headerSize : info.size();
    std::vector<uint8_t> extra(info.begin() + static_cast<ptrdiff_t>(extraAt),
                               info.begin() + static_cast<ptrdiff_t>(extraEnd));
    // Rows of plain pixels are stored bottom-up unless the height is negative; those of raw
    // formats with a FourCC of their own top-down.
    if (IsFullFrames(compression)) {
        extra.clear();
        if (height > 0) extra.assign({'B', 'o', 't', 't', 'o', 'm', 'U', 'p', 0});
    }
    if (!extra.empty()) {
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (ctx->extradata == nullptr) return nullptr;
        std::memcpy(ctx->extradata, extra.data(), extra.size());
        ctx->extradata_size = static_cast<int>(extra.size());
    }
    if (!state->Start(codec)) return nullptr;
    state->Reset(0);
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(state)));
}

std::unique_ptr<VideoDecoder> VideoDecoder::Open(const AVCodecParameters& parameters, std::span<const uint32_t> palette,
                                                 int64_t largestChunk) {
    KeepLibraryMessages();
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (codec == nullptr || !Describable(parameters.width, parameters.height, largestChunk)) return nullptr;
    auto state = std::make_unique<State>();
    state->ctx = avcodec_alloc_context3(codec);
    if (state->ctx == nullptr || avcodec_parameters_to_context(state->ctx, &parameters) < 0) return nullptr;
    if (palette.size() >= kColours) state->palette.assign(palette.begin(), palette.begin() + kColours);
    if (!state->Start(codec)) return nullptr;
    state->Reset(0);
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(state)));
}

VideoDecoder::VideoDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::Frame(ChunkSource& source, int64_t n, DecodedFrame& out) {
    State& s = *state_;
    if (n < 0 || n >= source.Count()) return false;
    if (n == s.shown) {
        out = s.last;
        return true;
    }
    int64_t key = s.KeyAtOrBefore(source, n);
    // In order: go on from where decoding stands when it has passed the key already.
    bool seek = !(n > s.shown && s.shown >= 0 && key < s.nextChunk);
    for (int step = 0; step <= kMaxSteps; ++step) {
        if (seek) s.Reset(key);
        const State::Outcome outcome = s.DecodeUntil(source, n, key == 0 && seek, s.last);
        if (outcome == State::Outcome::Found) {
            s.shown = n;
            out = s.last;
            return true;
        }
        s.shown = -1;
        // A frame that depends on the group before its key: decode from the key before.
        if (key == 0 && seek) return false;
        key = seek ? s.KeyAtOrBefore(source, key - 1) : key;
        seek = true;
    }
    return false;
}

}  // namespace kiv
