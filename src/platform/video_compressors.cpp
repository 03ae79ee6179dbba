/*
 * Compresses frames through two implementations of VideoCompressor, one around CinepakEncoder and
 * one around a libavcodec encoder context with a libswscale conversion in front.
 * VideoCompressor::Open looks a FourCC up in the installed table and picks the class, and for
 * libavcodec also the codec, pixel format and size alignment. Begin has to succeed before
 * Compress: it checks the input with Propose, then builds the encoder and sets the frame count to
 * 0. Compress takes one frame and gives back one chunk in the same call, so the libavcodec
 * encoders are set up to hold nothing back.
 */
#include "platform/video_compressors.h"

#include <algorithm>
#include <cctype>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/cinepak.h"
#include "platform/libav_log.h"

namespace kiv {
namespace {

constexpr uint32_t kCinepak = MakeFourCC('c', 'v', 'i', 'd');
constexpr uint32_t kVideo1 = MakeFourCC('M', 'S', 'V', 'C');
constexpr uint32_t kMotionJpeg = MakeFourCC('M', 'J', 'P', 'G');
constexpr uint32_t kDivx = MakeFourCC('D', 'I', 'V', 'X');

// Folds the case of each of the four bytes in place, so 'msvc' and 'MSVC' come out equal. The mask
// keeps the argument of toupper within 0..255, the range it is defined for.
uint32_t Upper(uint32_t fourCC) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= static_cast<uint32_t>(std::toupper(static_cast<int>((fourCC >> (8 * i)) & 0xFF))) << (8 * i);
    return out;
}

// The configuration state of the Cinepak compressor: a tag and whether it codes brightness only.
struct CinepakState {
    uint32_t tag = MakeFourCC('c', 'v', 's', '1');
    uint32_t grey = 0;
};

class Cinepak final : public VideoCompressor {
public:
    explicit Cinepak(const CompressorInfo& info) : VideoCompressor(info) {}

    bool Propose(const FrameFormat& in, FrameFormat& out) const override {
        if (in.compression != 0 || in.bpp != 24 || in.width < 1 || in.height < 1 || in.width > 65532 ||
            in.height > 65532)
            return false;
        out = FrameFormat{in.width, in.height, 24, kCinepak};
        return true;
    }
    std::vector<uint8_t> State() const override {
        std::vector<uint8_t> bytes(sizeof state_);
        std::memcpy(bytes.data(), &state_, sizeof state_);
        return bytes;
    }
    // The bytes go into a local copy first, so a wrong size, a foreign tag or a grey value above 1
    // leaves the present state as it was.
    bool SetState(std::span<const uint8_t> bytes) override {
        CinepakState s;
        if (bytes.size() != sizeof s) return false;
        std::memcpy(&s, bytes.data(), sizeof s);
        if (s.tag != CinepakState{}.tag || s.grey > 1) return false;
        state_ = s;
        return true;
    }
    std::vector<CompressorSwitch> Switches() const override {
        return {{"Compress to &black and white", state_.grey != 0}};
    }
    // Reads the first switch alone, in the order that Switches lists them; an empty span changes
    // nothing. Compress passes grey on with each frame, so a change takes effect from the next
    // one.
    void SetSwitches(std::span<const bool> on) override {
        if (!on.empty()) state_.grey = on[0] ? 1 : 0;
    }
    bool Begin(const FrameFormat& in, const Settings& settings) override {
        FrameFormat out;
        if (!Propose(in, out)) return false;
        encoder_ = std::make_unique<CinepakEncoder>(in.width, in.height);
        settings_ = settings;
        // Frame 0 is due as a key frame at any rate, so a new run doesn't depend on frames of the
        // run before.
        frames_ = 0;
        return true;
    }
    bool Compress(const uint8_t* pixels, ptrdiff_t stride, bool force, std::vector<uint8_t>& out, bool& key) override {
        if (!encoder_) return false;
        key = force || KeyFrameDue(frames_++, settings_.keyFrameRate);
        out = encoder_->Encode(pixels, stride, key, CinepakSettings{settings_.quality, state_.grey != 0});
        return true;
    }

private:
    CinepakState state_;
    Settings settings_;
    std::unique_ptr<CinepakEncoder> encoder_;
    int64_t frames_ = 0;
};

// The compressors of libavcodec: frames are converted from blue, green, red to the encoder's
// pixels, and quality becomes a quantiser scale.
class LibavCompressor final : public VideoCompressor {
public:
    LibavCompressor(const CompressorInfo& info, AVCodecID codec, AVPixelFormat pixels, int32_t align)
        : VideoCompressor(info), codecId_(codec), pixels_(pixels), align_(align) {}
    ~LibavCompressor() override { Reset(); }

    bool Propose(const FrameFormat& in, FrameFormat& out) const override {
        // The comparison with align_ also turns away zero and negative sizes, which the remainder
        // test would let through (0 % 4 is 0). A width of 322 fails with an alignment of 4,
        // remainder 2, and passes with 2.
        if (in.compression != 0 || InputPixels(in.bpp) == AV_PIX_FMT_NONE || in.width < align_ || in.height < align_ ||
            in.width % align_ != 0 || in.height % align_ != 0 || in.width > 8192 || in.height > 8192)
            return false;
        out = FrameFormat{in.width, in.height, codecId_ == AV_CODEC_ID_MSVIDEO1 ? 15 : 24, Info().fourCC};
        return true;
    }

    bool Begin(const FrameFormat& in, const Settings& settings) override {
        FrameFormat out;
        // Frees what an earlier Begin built; the allocations below would otherwise overwrite the
        // pointers and leak it.
        Reset();
        KeepLibraryMessages();
        const AVCodec* codec = avcodec_find_encoder(codecId_);
        if (!Propose(in, out) || codec == nullptr) return false;
        ctx_ = avcodec_alloc_context3(codec);
        frame_ = av_frame_alloc();
        source_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (ctx_ == nullptr || frame_ == nullptr || source_ == nullptr || packet_ == nullptr) return false;
        ctx_->width = in.width;
        ctx_->height = in.height;
        ctx_->pix_fmt = pixels_;
        // The time base is the length of one frame: 25 frames a second give 1/25, 29.97 give
        // 100/2997. Rates below 1 count as 1, which also keeps 0 out of the division.
        ctx_->time_base = av_d2q(1.0 / std::max(settings.fps, 1.0), 100000);
        ctx_->framerate = av_inv_q(ctx_->time_base);
        // Frame threads would delay packets, and Compress expects one straight after each frame.
        ctx_->thread_count = 1;
        ctx_->codec_tag = Info().fourCC;
        ctx_->gop_size = Info().keyFrames ? std::max(settings.keyFrameRate, 1) : 1;
        // Microsoft Video 1 counts its own key frames: a key frame follows keyint_min others.
        ctx_->keyint_min = codecId_ == AV_CODEC_ID_MSVIDEO1 ? std::max(ctx_->gop_size - 1, 1) : ctx_->gop_size;
        // B-frames wait for a later frame, so the first packets would not be ready when Compress
        // asks for them.
        ctx_->max_b_frames = 0;
        // A data rate wins over quality where the compressor takes both. Microsoft Video 1 takes
        // neither and keeps the encoder's defaults.
        if (Info().dataRate && settings.bytesPerSecond > 0) {
            ctx_->bit_rate = settings.bytesPerSecond * 8;
        } else if (Info().quality) {
            // Quality 10000 is the finest quantiser, 0 the coarsest.
            const int32_t quality = std::clamp(settings.quality, 0, kMaxCompressorQuality);
            // Runs from 31 at quality 0 to 2 at 10000. For 8500, 8500 * 29 / 10000 is 24 in whole
            // numbers, which gives 7.
            const int scale = 31 - quality * 29 / kMaxCompressorQuality;
            ctx_->flags |= AV_CODEC_FLAG_QSCALE;
            ctx_->global_quality = FF_QP2LAMBDA * scale;
        }
        if (avcodec_open2(ctx_, codec, nullptr) < 0) return Fail();
        frame_->format = pixels_;
        frame_->width = in.width;
        frame_->height = in.height;
        if (av_frame_get_buffer(frame_, 0) < 0) return Fail();
        // libswscale reads up to 16 bytes past a row's pixels, so the frames go through one of
        // libavutil's, which is padded for it.
        source_->format = InputPixels(in.bpp);
        source_->width = in.width;
        source_->height = in.height;
        if (av_frame_get_buffer(source_, 0) < 0) return Fail();
        // Clears the padding as well, so that what libswscale reads past a row has a defined
        // value.
        std::memset(source_->buf[0]->data, 0, source_->buf[0]->size);
        // Both sizes are the same, so this converts pixels without scaling.
        scaler_ = sws_getContext(in.width, in.height, InputPixels(in.bpp), in.width, in.height, pixels_,
                                 SWS_BICUBIC | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        keyFrameRate_ = settings.keyFrameRate;
        frames_ = 0;
        return scaler_ != nullptr || Fail();
    }

    bool Compress(const uint8_t* pixels, ptrdiff_t stride, bool force, std::vector<uint8_t>& out, bool& key) override {
        // The encoder may still hold a reference to the last frame's buffer; this gives frame_ a
        // buffer of its own before new pixels are written.
        if (ctx_ == nullptr || av_frame_make_writable(frame_) < 0) return false;
        // The bytes of a row's pixels without padding: 322 pixels of 24 bits make 966, whatever
        // the stride.
        const int rowBytes = av_image_get_linesize(static_cast<AVPixelFormat>(source_->format), source_->width, 0);
        av_image_copy_plane(source_->data[0], source_->linesize[0], pixels, static_cast<int>(stride), rowBytes,
                            source_->height);
        sws_scale(scaler_, source_->data, source_->linesize, 0, ctx_->height, frame_->data, frame_->linesize);
        const bool wantKey = force || KeyFrameDue(frames_, keyFrameRate_);
        // Without a type the encoder chooses for itself, so key is read from the packet below and
        // not from wantKey.
        frame_->pict_type = wantKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        frame_->pts = frames_++;
        if (ctx_->flags & AV_CODEC_FLAG_QSCALE) frame_->quality = ctx_->global_quality;
        // An encoder that asks for more input returns a negative code too, so a frame without its
        // packet counts as a failure.
        if (avcodec_send_frame(ctx_, frame_) < 0 || avcodec_receive_packet(ctx_, packet_) < 0) return false;
        // Copied out before the unref below, which lets go of the packet's data.
        out.assign(packet_->data, packet_->data + packet_->size);
        key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(packet_);
        return true;
    }

private:
    // Microsoft Video 1 also takes 15- and 16-bit frames; all take 24 bits.
    AVPixelFormat InputPixels(int32_t bpp) const {
        if (bpp == 24) return AV_PIX_FMT_BGR24;
        if (codecId_ != AV_CODEC_ID_MSVIDEO1) return AV_PIX_FMT_NONE;
        if (bpp == 15) return AV_PIX_FMT_RGB555LE;
        return bpp == 16 ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_NONE;
    }
    bool Fail() {
        Reset();
        return false;
    }
    // Works on a half-built object and can be repeated: the libav calls accept null and clear the
    // pointers they are given. sws_freeContext takes its pointer by value, so scaler_ is cleared
    // by hand.
    void Reset() {
        sws_freeContext(scaler_);
        scaler_ = nullptr;
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        av_frame_free(&source_);
        avcodec_free_context(&ctx_);
    }

    AVCodecID codecId_;
    AVPixelFormat pixels_;
    int32_t align_;  // width and height must be multiples of it
    // This object owns the five pointers from here to scaler_: Begin allocates them and Reset
    // frees them.
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* source_ = nullptr;  // the frame to compress, as the host gave it
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int32_t keyFrameRate_ = 1;
    int64_t frames_ = 0;
};

}  // namespace

// Built on the first call and kept until the program ends, so the pointers that FindCompressor
// returns into it stay valid.
const std::vector<CompressorInfo>& InstalledCompressors() {
    static const std::vector<CompressorInfo> installed = {
        {kCinepak, "Cinepak", "Cinepak Codec", true, true, false, true, true, 15, 7500},
        {kVideo1, "MS-CRAM", "Microsoft Video 1", false, true, false, false, true, 15, 7500},
        {kMotionJpeg, "MJPEG", "Motion JPEG", true, false, false, false, true, 1, 8500},
        {kDivx, "MPEG-4", "MPEG-4 Part 2 (DivX compatible)", true, true, true, false, true, 250, 8500},
    };
    return installed;
}

const CompressorInfo* FindCompressor(uint32_t fourCC) {
    for (const CompressorInfo& info : InstalledCompressors())
        if (Upper(info.fourCC) == Upper(fourCC)) return &info;
    return nullptr;
}

std::unique_ptr<VideoCompressor> VideoCompressor::Open(uint32_t fourCC) {
    const CompressorInfo* info = FindCompressor(fourCC);
    if (info == nullptr) return nullptr;
    // Switches on the table's FourCC, not the caller's, whose letter case may differ and would
    // then match no case label.
    switch (info->fourCC) {
        case kCinepak: return std::make_unique<Cinepak>(*info);
        // Microsoft Video 1 codes blocks of 4 x 4 pixels, hence the 4; the 2 of the others comes
        // from 4:2:0 colour, which is stored at half the width and height.
        case kVideo1: return std::make_unique<LibavCompressor>(*info, AV_CODEC_ID_MSVIDEO1, AV_PIX_FMT_RGB555LE, 4);
        case kMotionJpeg: return std::make_unique<LibavCompressor>(*info, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, 2);
        // Serves 'DIVX', the one entry without a label. A new table entry needs its own case, or
        // it opens as MPEG-4.
        default: return std::make_unique<LibavCompressor>(*info, AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 2);
    }
}

}  // namespace kiv
