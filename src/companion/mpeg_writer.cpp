#include "companion/mpeg_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "companion/av_io.h"
#include "companion/mpeg_headers.h"
#include "companion/yuv420.h"
#include "platform/libav_log.h"

namespace kiv {
namespace {

constexpr std::array<AVRational, 9> kFrameRates = {
    {{0, 1}, {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}}};
constexpr int64_t kVcdRate = 1150000;
constexpr int kVcdBuffer = 327680;  // bits: the VCD decoder's buffer
constexpr int kIoBuffer = 1 << 16;
constexpr int kLayerIIFrame = 1152;

// The MPEG-2 levels of the Main profile from the smallest: the largest picture, frame rate and
// bit rate that each allows, and its decoder's buffer in bits.
struct Mpeg2Level {
    int code;
    int32_t width, height;
    int32_t fps;
    int64_t bitRate;
    int64_t bufferBits;
};
constexpr std::array<Mpeg2Level, 3> kMpeg2Levels = {{{8, 720, 576, 30, 15000000, 1835008},
                                                     {6, 1440, 1152, 60, 60000000, 7340032},
                                                     {4, 1920, 1152, 60, 80000000, 9781248}}};

// The smallest level that holds a stream; the highest when none does.
const Mpeg2Level& LevelOf(int32_t width, int32_t height, AVRational rate, int64_t bitRate) {
    for (const Mpeg2Level& level : kMpeg2Levels)
        if (width <= level.width && height <= level.height && av_cmp_q(rate, AVRational{level.fps, 1}) <= 0 &&
            bitRate <= level.bitRate)
            return level;
    return kMpeg2Levels.back();
}

int CreateFile(const std::string& name) { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

// The nearest table rate of an fps, as the rate's code.
AVRational NearestRate(double fps) {
    AVRational best = kFrameRates[3];
    for (size_t i = 1; i < kFrameRates.size(); ++i)
        if (std::abs(av_q2d(kFrameRates[i]) - fps) < std::abs(av_q2d(best) - fps)) best = kFrameRates[i];
    return best;
}

bool IsMpeg2(int32_t type) { return type >= mpeg_type::kMpeg2; }

// The lowest constant rate at which a picture of noise, coded with the coarsest quantiser (about
// 600 bits a macroblock), still waits less than the 0xFFFF ticks of 90 kHz that its mark holds.
int64_t LowestConstantRate(int32_t width, int32_t height) {
    constexpr int64_t kCoarsestBitsPerMacroblock = 800;
    const int64_t macroblocks = int64_t{(width + 15) / 16} * ((height + 15) / 16);
    return macroblocks * kCoarsestBitsPerMacroblock * 90000 / 0xFFFF + 1;
}

// Writes every packet that the encoder has ready; false when one cannot be had or written.
bool WritePackets(AVCodecContext* ctx, AVPacket* packet, int fd) {
    for (;;) {
        const int got = avcodec_receive_packet(ctx, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        const bool written = WriteAll(fd, packet->data, packet->size);
        av_packet_unref(packet);
        if (!written) return false;
    }
}

}  // namespace

struct MpegVideoStream::State {
    int fd = -1;
    bool ok = true;
    bool highQuality = false;
    int32_t type = 0;
    int32_t width = 0, height = 0;
    AVRational rate{25, 1};
    double bitRate = 1700000, minRate = 0, maxRate = 0;
    bool vbr = false;
    AVRational aspect{1, 1};
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t frames = 0;

    ~State() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
        if (fd >= 0) ::close(fd);
    }

    // The rate control of the type: VCD keeps its fixed rate; the others take the asked one. The
    // decoder's buffer holds half a second at the highest rate; MPEG-2 declares the level that
    // the stream falls into, and its buffer stays within the level's (SVCD and DVD take all of
    // Main level's, as their standards say).
    void SetRates() {
        if (type == mpeg_type::kVcd) {
            ctx->bit_rate = ctx->rc_min_rate = ctx->rc_max_rate = kVcdRate;
            ctx->rc_buffer_size = kVcdBuffer;
            return;
        }
        ctx->bit_rate = static_cast<int64_t>(bitRate);
        if (vbr) {
            ctx->rc_min_rate = static_cast<int64_t>(minRate);
            ctx->rc_max_rate = static_cast<int64_t>(std::max(maxRate, 0.0));
        } else {
            ctx->rc_min_rate = ctx->rc_max_rate = ctx->bit_rate;
        }
        // A constant rate marks every picture with the time it waits in the decoder's buffer, at
        // most 0.73 s; a picture that even the coarsest quantiser cannot bring within that at a
        // rate too low for its size would make libavcodec end the process. Such a rate is kept as
        // an average.
        if (ctx->rc_min_rate == ctx->rc_max_rate && ctx->rc_max_rate < LowestConstantRate(width, height))
            ctx->rc_min_rate = 0;
        const int64_t highest = std::max(ctx->rc_max_rate, ctx->bit_rate);
        int64_t buffer = ctx->rc_max_rate > 0 ? ctx->rc_max_rate / 2 : 0;
        if (IsMpeg2(type)) {
            const Mpeg2Level& level = LevelOf(width, height, rate, highest);
            ctx->profile = FF_PROFILE_MPEG2_MAIN;
            ctx->level = level.code;
            buffer = type == mpeg_type::kMpeg2 ? std::min(highest / 2, level.bufferBits) : level.bufferBits;
        }
        if (buffer > 0) ctx->rc_buffer_size = static_cast<int>(std::min<int64_t>(buffer, INT32_MAX));
    }

    bool OpenEncoder() {
        const AVCodec* codec = avcodec_find_encoder(IsMpeg2(type) ? AV_CODEC_ID_MPEG2VIDEO : AV_CODEC_ID_MPEG1VIDEO);
        ctx = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (ctx == nullptr || frame == nullptr || packet == nullptr) return false;
        ctx->width = width;
        ctx->height = height;
        ctx->framerate = rate;
        ctx->time_base = av_inv_q(rate);
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->thread_count = 1;
        ctx->max_b_frames = highQuality ? 2 : 0;  // the fast encoder leaves out B-frames, which cost motion search
        ctx->gop_size = type == mpeg_type::kVcd || type == mpeg_type::kDvd ? (rate.num == 25 ? 15 : 18) : 12;
        ctx->sample_aspect_ratio = aspect;
        SetRates();
        if (type == mpeg_type::kSvcd) av_opt_set_int(ctx->priv_data, "scan_offset", 1, 0);
        if (highQuality) {
            ctx->mb_decision = FF_MB_DECISION_RD;
            av_opt_set_int(ctx->priv_data, "trellis", 1, 0);
        }
        if (avcodec_open2(ctx, codec, nullptr) < 0) return false;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        return av_frame_get_buffer(frame, 0) >= 0;
    }

    bool Drain() { return WritePackets(ctx, packet, fd); }

    bool Write(const uint8_t* bgr) {
        if (ctx == nullptr && !OpenEncoder()) return ok = false;
        if (!ok || av_frame_make_writable(frame) < 0) return ok = false;
        BgrToYuv420(bgr, 3 * static_cast<ptrdiff_t>(width), width, height,
                    {frame->data[0], frame->data[1], frame->data[2], frame->linesize[0], frame->linesize[1]});
        frame->pts = frames++;
        return ok = avcodec_send_frame(ctx, frame) == 0 && Drain();
    }

    bool Close() {
        if (ctx != nullptr && ok) ok = avcodec_send_frame(ctx, nullptr) == 0 && Drain();
        if (fd >= 0 && ::close(fd) != 0) ok = false;
        fd = -1;
        return ok;
    }
};

MpegVideoStream::MpegVideoStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
MpegVideoStream::~MpegVideoStream() = default;

bool MpegVideoStream::SetBitRate(double rate, double minimum, double maximum, bool vbr) {
    State& s = *state_;
    if (s.ctx != nullptr || rate <= 0) return false;
    s.bitRate = rate;
    s.minRate = std::max(minimum, 0.0);
    s.maxRate = maximum;
    s.vbr = vbr;
    return true;
}

bool MpegVideoStream::SetAspectRatio(int32_t code) {
    static constexpr std::array<AVRational, 5> kDisplay = {{{1, 1}, {1, 1}, {4, 3}, {16, 9}, {221, 100}}};
    State& s = *state_;
    if (s.ctx != nullptr || code < 1 || code > 4) return false;
    // A Super Video CD and a DVD are shown at 4:3 or 16:9 only: the wider shape takes 16:9.
    if (s.type == mpeg_type::kSvcd || s.type == mpeg_type::kDvd) code = code >= 3 ? 3 : 2;
    // The pixel shape that gives the picture its shape.
    s.aspect =
        code == 1 ? AVRational{1, 1} : av_mul_q(kDisplay[static_cast<size_t>(code)], AVRational{s.height, s.width});
    av_reduce(&s.aspect.num, &s.aspect.den, s.aspect.num, s.aspect.den, 255);
    return true;
}

bool MpegVideoStream::Write(const uint8_t* bgr) { return state_->Write(bgr); }
bool MpegVideoStream::Close() { return state_->Close(); }

namespace {

std::unique_ptr<MpegVideoStream::State> NewVideo(const std::string& name, int32_t width, int32_t height,
                                                 AVRational rate, int32_t type, bool highQuality) {
    KeepLibraryMessages();
    if (width < 16 || height < 16 || width % 2 != 0 || height % 2 != 0 || type < 0 || type > mpeg_type::kDvd)
        return nullptr;
    auto s = std::make_unique<MpegVideoStream::State>();
    s->fd = CreateFile(name);
    if (s->fd < 0) return nullptr;
    s->width = width;
    s->height = height;
    s->rate = rate;
    s->type = type;
    s->highQuality = highQuality;
    return s;
}

}  // namespace

std::unique_ptr<MpegVideoStream> bbmpeg_create(const std::string& name, int32_t width, int32_t height,
                                               int32_t frameRateCode, int32_t type) {
    if (frameRateCode < 1 || frameRateCode >= static_cast<int32_t>(kFrameRates.size())) return nullptr;
    auto s = NewVideo(name, width, height, kFrameRates[static_cast<size_t>(frameRateCode)], type, true);
    return s ? std::unique_ptr<MpegVideoStream>(new MpegVideoStream(std::move(s))) : nullptr;
}

std::unique_ptr<MpegVideoStream> ffmpeg_video_create(const std::string& name, int32_t width, int32_t height, double fps,
                                                     int32_t type) {
    auto s = NewVideo(name, width, height, NearestRate(fps), type, false);
    return s ? std::unique_ptr<MpegVideoStream>(new MpegVideoStream(std::move(s))) : nullptr;
}

// ---- Sound ------------------------------------------------------------------------------------

struct MpegAudioStream::State {
    int fd = -1;
    bool ok = true;
    int32_t rate = 0, channels = 0;
    int64_t bitRate = 224000;
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<int16_t> pending;
    int64_t samples = 0;

    ~State() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
        if (fd >= 0) ::close(fd);
    }

    bool OpenEncoder() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
        ctx = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (ctx == nullptr || frame == nullptr || packet == nullptr) return false;
        ctx->sample_fmt = AV_SAMPLE_FMT_S16;
        ctx->sample_rate = rate;
        av_channel_layout_default(&ctx->ch_layout, channels);
        ctx->bit_rate = bitRate;
        ctx->thread_count = 1;
        if (avcodec_open2(ctx, codec, nullptr) < 0) return false;
        frame->format = AV_SAMPLE_FMT_S16;
        frame->nb_samples = kLayerIIFrame;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        frame->sample_rate = rate;
        return av_frame_get_buffer(frame, 0) >= 0;
    }

    bool Drain() { return WritePackets(ctx, packet, fd); }

    bool EncodeFrame(const int16_t* pcm) {
        if (av_frame_make_writable(frame) < 0) return false;
        std::memcpy(frame->data[0], pcm, static_cast<size_t>(kLayerIIFrame) * static_cast<size_t>(channels) * 2);
        frame->pts = samples;
        samples += kLayerIIFrame;
        return avcodec_send_frame(ctx, frame) == 0 && Drain();
    }

    bool Write(const int16_t* pcm, int64_t count) {
        if (ctx == nullptr && !OpenEncoder()) return ok = false;
        if (!ok || count < 0) return ok = false;
        pending.insert(pending.end(), pcm, pcm + count * channels);
        const size_t frameValues = static_cast<size_t>(kLayerIIFrame) * static_cast<size_t>(channels);
        size_t used = 0;
        for (; ok && pending.size() - used >= frameValues; used += frameValues) ok = EncodeFrame(&pending[used]);
        pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(used));
        return ok;
    }

    // The last, partial frame is completed with silence.
    bool Close() {
        if (ctx != nullptr && ok) {
            if (!pending.empty()) {
                pending.resize(static_cast<size_t>(kLayerIIFrame) * static_cast<size_t>(channels), 0);
                ok = EncodeFrame(pending.data());
            }
            ok = ok && avcodec_send_frame(ctx, nullptr) == 0 && Drain();
        }
        if (fd >= 0 && ::close(fd) != 0) ok = false;
        fd = -1;
        return ok;
    }
};

MpegAudioStream::MpegAudioStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
MpegAudioStream::~MpegAudioStream() = default;

bool MpegAudioStream::SetBitRate(int64_t bitsPerSecond) {
    if (state_->ctx != nullptr || bitsPerSecond <= 0) return false;
    state_->bitRate = bitsPerSecond;
    return true;
}

bool MpegAudioStream::Write(const int16_t* pcm, int64_t frames) { return state_->Write(pcm, frames); }
bool MpegAudioStream::Close() { return state_->Close(); }

// The audio flag tells a movie's sound from a sound file's; both are written alike.
std::unique_ptr<MpegAudioStream> ffmpeg_audio_create(const std::string& name, int32_t rate, int32_t channels,
                                                     int32_t /*audioFlag*/) {
    KeepLibraryMessages();
    if (rate <= 0 || channels < 1 || channels > 2) return nullptr;
    auto s = std::make_unique<MpegAudioStream::State>();
    s->fd = CreateFile(name);
    if (s->fd < 0) return nullptr;
    s->rate = rate;
    s->channels = channels;
    return std::unique_ptr<MpegAudioStream>(new MpegAudioStream(std::move(s)));
}

// ---- Multiplexing -----------------------------------------------------------------------------

namespace {

// A file that libavformat reads or writes through its descriptor.
struct AvFile {
    int fd = -1;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    bool writing = false;

    ~AvFile() {
        if (writing) {
            if (format != nullptr) avformat_free_context(format);
        } else {
            avformat_close_input(&format);
        }
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
        if (fd >= 0) ::close(fd);
    }

    bool OpenIo(int flags, bool write) {
        fd = ::open(name_.c_str(), flags, 0666);
        if (fd < 0) return false;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
        io = avio_alloc_context(buffer, kIoBuffer, write ? 1 : 0, &fd, ReadFd, write ? WriteFd : nullptr, SeekFd);
        if (io == nullptr) av_free(buffer);
        return io != nullptr;
    }

    bool Read(const std::string& name, const char* demuxer) {
        name_ = name;
        if (!OpenIo(O_RDONLY | O_CLOEXEC, false)) return false;
        format = avformat_alloc_context();
        if (format == nullptr) return false;
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        const AVInputFormat* input = av_find_input_format(demuxer);
        return input != nullptr && avformat_open_input(&format, "", input, nullptr) == 0 &&
               avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1;
    }

    bool Write(const std::string& name, const char* muxer) {
        name_ = name;
        writing = true;
        if (!OpenIo(O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, true)) return false;
        if (avformat_alloc_output_context2(&format, nullptr, muxer, nullptr) < 0) return false;
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        return true;
    }

private:
    std::string name_;
};

const char* MuxerOf(int32_t type) {
    switch (type) {
        case mpeg_type::kVcd: return "vcd";
        case mpeg_type::kMpeg2: return "vob";
        case mpeg_type::kSvcd: return "svcd";
        case mpeg_type::kDvd: return "dvd";
        default: return "mpeg";
    }
}

// The packet size, the mux rate (bit/s) and the delay of the first data (microseconds) that a
// disc's standard fixes; zeros leave them to libavformat, which takes the mux rate from the
// streams' rates.
struct PackLayout {
    int packetSize = 0;
    int64_t muxRate = 0;
    int64_t preload = 0;
};

PackLayout LayoutOf(int32_t type) {
    switch (type) {
        // The Video CD's mux rate field is 3528 whatever its sectors carry; the first data waits
        // for the two packs of padding and the pack of the other stream that come first.
        case mpeg_type::kVcd: return {2324, 1411200, 440000};
        case mpeg_type::kSvcd: return {2324, 0, 0};
        case mpeg_type::kDvd: return {2048, 10080000, 0};
        default: return {};
    }
}

bool SetLayout(AVFormatContext* format, int32_t type) {
    const PackLayout layout = LayoutOf(type);
    if (layout.packetSize > 0) format->packet_size = static_cast<unsigned>(layout.packetSize);
    return (layout.muxRate == 0 || av_opt_set_int(format->priv_data, "muxrate", layout.muxRate, 0) >= 0) &&
           (layout.preload == 0 || av_opt_set_int(format->priv_data, "preload", layout.preload, 0) >= 0);
}

// The samples that libavcodec's encoder of a sound's codec puts before the first of the sound;
// 0 when it has none.
int64_t EncoderDelay(const AVCodecParameters* par) {
    const AVCodec* codec = avcodec_find_encoder(par->codec_id);
    AVCodecContext* ctx = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (ctx == nullptr) return 0;
    ctx->sample_rate = par->sample_rate;
    ctx->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    ctx->bit_rate = par->bit_rate > 0 ? par->bit_rate : 224000;
    const bool opened =
        av_channel_layout_copy(&ctx->ch_layout, &par->ch_layout) == 0 && avcodec_open2(ctx, codec, nullptr) == 0;
    const int64_t delay = opened ? ctx->initial_padding : 0;
    avcodec_free_context(&ctx);
    return delay;
}

// Stamps for the video packets of an elementary stream: decoding order for the decoding time,
// the group's picture order for the showing time, one frame later so that it never comes first.
class VideoStamps {
public:
    void Stamp(AVPacket* p) {
        const PictureHeader h = ParsePicture(p->data, p->size);
        if (h.gop || decoded_ == 0) {
            gopBase_ += gopCount_;
            gopCount_ = 0;
        }
        ++gopCount_;
        p->dts = decoded_++;
        p->pts = gopBase_ + std::max(h.temporalReference, 0) + 1;
        p->duration = 1;
    }

private:
    int64_t decoded_ = 0, gopBase_ = 0, gopCount_ = 0;
};

}  // namespace

bool mpg_mplex(const std::string& output, const std::string& video, const std::string& audio, int32_t /*reserved*/,
               int32_t type, bool /*vbr*/) {
    KeepLibraryMessages();
    AvFile v, a, out;
    if (!v.Read(video, "mpegvideo") || !a.Read(audio, "mp3") || !out.Write(output, MuxerOf(type))) return false;
    if (!SetLayout(out.format, type)) return false;
    AVStream* inV = v.format->streams[0];
    AVStream* inA = a.format->streams[0];
    AVStream* outV = avformat_new_stream(out.format, nullptr);
    AVStream* outA = avformat_new_stream(out.format, nullptr);
    if (outV == nullptr || outA == nullptr || avcodec_parameters_copy(outV->codecpar, inV->codecpar) < 0 ||
        avcodec_parameters_copy(outA->codecpar, inA->codecpar) < 0)
        return false;
    const AVRational rate = inV->avg_frame_rate.num > 0 ? inV->avg_frame_rate : inV->r_frame_rate;
    if (rate.num <= 0 || inA->codecpar->sample_rate <= 0) return false;
    outV->time_base = av_inv_q(rate);
    outA->time_base = AVRational{1, inA->codecpar->sample_rate};
    const AVRational videoBase = av_inv_q(rate);
    const AVRational audioBase{1, inA->codecpar->sample_rate};

    AVPacket* pv = av_packet_alloc();
    AVPacket* pa = av_packet_alloc();
    VideoStamps stamps;
    // The first picture shows one frame after the start; the sound's first sample comes with it.
    int64_t samples = av_rescale_q(1, videoBase, audioBase) - EncoderDelay(inA->codecpar);
    bool ok = pv != nullptr && pa != nullptr && av_read_frame(v.format, pv) >= 0;
    // The mux rate follows the video's rate, which the demuxer does not give for MPEG-2: its
    // sequence header does.
    if (ok && outV->codecpar->bit_rate <= 0) outV->codecpar->bit_rate = ParsePicture(pv->data, pv->size).seq.bitRate;
    ok = ok && avformat_write_header(out.format, nullptr) >= 0;
    bool haveV = ok, haveA = false;
    if (ok) stamps.Stamp(pv);
    while (ok) {
        if (!haveV && av_read_frame(v.format, pv) >= 0) {
            stamps.Stamp(pv);
            haveV = true;
        }
        if (!haveA && av_read_frame(a.format, pa) >= 0) {
            const int duration = av_get_audio_frame_duration2(inA->codecpar, pa->size);
            pa->pts = pa->dts = samples;
            pa->duration = duration;
            samples += std::max(duration, 0);
            haveA = true;
        }
        if (!haveV && !haveA) break;
        const bool videoFirst = haveV && (!haveA || av_compare_ts(pv->dts, videoBase, pa->dts, audioBase) <= 0);
        AVPacket* p = videoFirst ? pv : pa;
        p->stream_index = videoFirst ? 0 : 1;
        av_packet_rescale_ts(p, videoFirst ? videoBase : audioBase, (videoFirst ? outV : outA)->time_base);
        ok = av_interleaved_write_frame(out.format, p) == 0;
        (videoFirst ? haveV : haveA) = false;
    }
    av_packet_free(&pv);
    av_packet_free(&pa);
    ok = ok && av_write_trailer(out.format) == 0;
    avio_flush(out.io);
    return ok && out.io->error == 0;
}

}  // namespace kiv
