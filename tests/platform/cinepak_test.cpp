// Our encoder's frames, decoded by libavcodec's Cinepak decoder.
#include "platform/cinepak.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace kiv;
using Bytes = std::vector<uint8_t>;

// A test picture: soft gradients over a 320 x 240 canvas, a checked texture and a square that moves
// with the frame number.
Bytes Picture(int w, int h, int frame) {
    Bytes bgr(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bgr[(static_cast<size_t>(y) * w + x) * 3];
            // The ramp spans 320 columns, so wider pictures need the min: at x = 321 the quotient
            // is 256, which the cast would wrap to 0.
            p[0] = static_cast<uint8_t>(std::min(x * 255 / 319, 255));
            p[1] = static_cast<uint8_t>(std::min(y * 255 / 239, 255));
            p[2] = static_cast<uint8_t>(((x / 8 + y / 8) % 2) * 60 + 90);
            // The square starts 7 pixels further right in each frame and wraps at the right edge;
            // max keeps the modulo off zero. Widths below 6 or heights below 5 make w / 6 or h / 5
            // zero, so such pictures have no square.
            const int sx = (frame * 7) % std::max(w, 1), sy = h / 3;
            if (x >= sx && x < sx + w / 6 && y >= sy && y < sy + h / 5) p[0] = p[1] = p[2] = 230;
        }
    return bgr;
}

// One codec context lives as long as the object, so a delta frame is decoded on top of the frames
// passed to Decode before it. Feed one encoder's frames in order, and use a new Decoder for an
// independent stream.
class Decoder {
public:
    Decoder(int w, int h) {
        av_log_set_level(AV_LOG_QUIET);
        ctx_ = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_CINEPAK));
        ctx_->width = w;
        ctx_->height = h;
        // A depth other than 8 makes libavcodec's Cinepak decoder put out RGB24 instead of palette
        // indices, and Decode refuses other formats. It has to be set before the codec is opened.
        ctx_->bits_per_coded_sample = 24;
        EXPECT_EQ(avcodec_open2(ctx_, nullptr, nullptr), 0);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
    }
    ~Decoder() {
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&ctx_);
    }
    // The decoded picture as blue, green, red rows; empty when the decoder refused the frame.
    Bytes Decode(const Bytes& code) {
        av_new_packet(packet_, static_cast<int>(code.size()));
        std::copy(code.begin(), code.end(), packet_->data);
        const bool sent = avcodec_send_packet(ctx_, packet_) == 0;
        // Sending takes its own reference to the data, so the packet can be emptied here and
        // reused for the next call, also when sending failed.
        av_packet_unref(packet_);
        if (!sent || avcodec_receive_frame(ctx_, frame_) != 0 || frame_->format != AV_PIX_FMT_RGB24) return {};
        Bytes bgr(static_cast<size_t>(ctx_->width) * ctx_->height * 3);
        // Rows are addressed through linesize because FFmpeg may pad them, while the result is
        // packed. The index 2 - c turns red, green, blue into blue, green, red.
        for (int y = 0; y < ctx_->height; ++y)
            for (int x = 0; x < ctx_->width; ++x)
                for (int c = 0; c < 3; ++c)
                    bgr[(static_cast<size_t>(y) * ctx_->width + x) * 3 + c] =
                        frame_->data[0][y * frame_->linesize[0] + 3 * x + 2 - c];
        return bgr;
    }

private:
    AVCodecContext* ctx_;
    AVFrame* frame_;
    AVPacket* packet_;
};

// Peak signal-to-noise ratio in decibels; an error of 8 in every byte gives a mean square of 64
// and about 30.1. Equal pictures give 99 instead of a division by zero. The loop runs over a
// alone, so callers first assert that the sizes match and are not zero.
double Psnr(const Bytes& a, const Bytes& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(Cinepak, FramesDecodeWithLibavcodec) {
    const int w = 320, h = 240;
    CinepakEncoder encoder(w, h);
    Decoder decoder(w, h);
    size_t total = 0;
    for (int f = 0; f < 12; ++f) {
        const Bytes source = Picture(w, h, f);
        // Frames 0 and 6 are key frames; the others build on their predecessors, so drift between
        // encoder and decoder would show up in the later ones.
        const Bytes code = encoder.Encode(source.data(), w * 3, f % 6 == 0, CinepakSettings{});
        total += code.size();
        const Bytes shown = decoder.Decode(code);
        ASSERT_EQ(shown.size(), source.size()) << "frame " << f;
        EXPECT_GT(Psnr(source, shown), 30.0) << "frame " << f;
    }
    EXPECT_LT(total, 12U * 20000U);
}

TEST(Cinepak, AnyFrameSize) {
    // Cinepak codes blocks of 4 x 4 pixels, so most of these sizes end in partial blocks, yet the
    // decoded picture must keep the exact size.
    for (const auto& [w, h] : {std::pair{1, 1}, {7, 5}, {33, 17}, {4, 4}, {641, 3}}) {
        CinepakEncoder encoder(w, h);
        Decoder decoder(w, h);
        for (int f = 0; f < 3; ++f) {
            const Bytes source = Picture(w, h, f);
            const Bytes shown = decoder.Decode(encoder.Encode(source.data(), w * 3, f == 0, CinepakSettings{}));
            ASSERT_EQ(shown.size(), source.size()) << w << "x" << h;
            EXPECT_GT(Psnr(source, shown), 26.0) << w << "x" << h;
        }
    }
}

// A picture whose colour moves a little with every frame: each delta frame is about as good as a
// key frame of the same picture, also where a strip has too few blocks to pay for new codebook
// entries one by one, and a 1 x 1 picture follows its colour.
TEST(Cinepak, DeltaFramesKeepUpWithAChangeEverywhere) {
    for (const auto& [w, h] : {std::pair{16, 16}, {1, 1}, {5, 3}, {64, 48}}) {
        CinepakEncoder encoder(w, h);
        Decoder decoder(w, h);
        for (int f = 0; f < 24; ++f) {
            Bytes source = Picture(w, h, 0);
            // Green falls by 5 per frame while blue and red rise by 6, reaching -115 and +138 at
            // frame 23. The clamp stops bytes from wrapping, which would be a jump instead of a
            // small change.
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = static_cast<uint8_t>(std::clamp(source[i] + (i % 3 == 1 ? -5 : 6) * f, 0, 255));
            const Bytes shown = decoder.Decode(encoder.Encode(source.data(), w * 3, f == 0, {}));
            // A new encoder and decoder for each frame give the key frame yardstick without
            // disturbing the state of the running pair.
            CinepakEncoder fresh(w, h);
            Decoder key(w, h);
            const Bytes alone = key.Decode(fresh.Encode(source.data(), w * 3, true, {}));
            ASSERT_EQ(shown.size(), source.size());
            ASSERT_EQ(alone.size(), source.size());
            // Three decibels allow about twice the squared error of the key frame. When the key
            // frame is exact, at 99, the delta frame must in effect be exact too at these sizes.
            EXPECT_GT(Psnr(source, shown), Psnr(source, alone) - 3) << w << "x" << h << " frame " << f;
        }
    }
}

TEST(Cinepak, GreyAndDeterminism) {
    const int w = 96, h = 64;
    const Bytes source = Picture(w, h, 3);
    CinepakEncoder a(w, h), b(w, h);
    // With the flag set, the decoded picture must have equal blue, green and red in every pixel,
    // though the source is coloured.
    const Bytes first = a.Encode(source.data(), w * 3, true, CinepakSettings{7500, true});
    EXPECT_EQ(first, b.Encode(source.data(), w * 3, true, CinepakSettings{7500, true}));
    Decoder decoder(w, h);
    const Bytes shown = decoder.Decode(first);
    ASSERT_EQ(shown.size(), source.size());
    for (size_t i = 0; i < shown.size(); i += 3) {
        EXPECT_EQ(shown[i], shown[i + 1]);
        EXPECT_EQ(shown[i], shown[i + 2]);
    }
}

TEST(Cinepak, LowerQualityMakesSmallerFrames) {
    const int w = 160, h = 120;
    const Bytes source = Picture(w, h, 0);
    // Separate encoders keep the first result from influencing the second, so only the quality
    // setting differs.
    CinepakEncoder high(w, h), low(w, h);
    const size_t big = high.Encode(source.data(), w * 3, true, CinepakSettings{9500, false}).size();
    const size_t small = low.Encode(source.data(), w * 3, true, CinepakSettings{1000, false}).size();
    EXPECT_LT(small, big);
}

}  // namespace
