// The installed compressors' frames, decoded by libavcodec.
#include "platform/video_compressors.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace kiv;
using Bytes = std::vector<uint8_t>;

// Makes a top-down, tightly packed picture, three bytes a pixel, that depends only on its
// arguments, so a caller can make the same source again. The gradients and the slow sine leave
// little fine detail for a lossy coder to lose, and the frame number shifts two of the channels so
// that successive frames differ.
Bytes Picture(int w, int h, int frame) {
    Bytes bgr(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bgr[(static_cast<size_t>(y) * w + x) * 3];
            // At width 160 and frame 8 the right edge gives (159 + 16) * 255 / 200 = 223. From
            // frame 21 it passes 255 and the cast wraps it: (159 + 42) * 255 / 200 = 256 becomes
            // 0.
            p[0] = static_cast<uint8_t>((x + 2 * frame) * 255 / (w + 40));
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = static_cast<uint8_t>(128 + 100 * std::sin((x + y + frame) / 9.0));
        }
    return bgr;
}

// Decodes the frames in order through one context, since a frame between keys builds on those
// before it, and returns the PSNR in dB of the worst one, so a single bad frame can't hide in an
// average.
double DecodedPsnr(AVCodecID id, int w, int h, const std::vector<Bytes>& frames, const std::vector<Bytes>& sources) {
    AVCodecContext* ctx = avcodec_alloc_context3(avcodec_find_decoder(id));
    ctx->width = w;
    ctx->height = h;
    // The Video 1 decoder picks between palette and 16-bit pixels by this depth, which the packets
    // don't carry, so it must be set before the open.
    ctx->bits_per_coded_sample = id == AV_CODEC_ID_MSVIDEO1 ? 16 : 24;
    EXPECT_EQ(avcodec_open2(ctx, nullptr, nullptr), 0);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    double worst = 99;
    for (size_t f = 0; f < frames.size(); ++f) {
        // av_new_packet also allocates the padding that libavcodec's decoders may read past the
        // payload; the vector's own buffer doesn't promise it.
        av_new_packet(packet, static_cast<int>(frames[f].size()));
        std::copy(frames[f].begin(), frames[f].end(), packet->data);
        EXPECT_EQ(avcodec_send_packet(ctx, packet), 0);
        av_packet_unref(packet);
        // Each packet must give its picture at once: a decoder that held one back would fail here,
        // and f would no longer match its source.
        EXPECT_EQ(avcodec_receive_frame(ctx, frame), 0);
        Bytes shown(static_cast<size_t>(w) * h * 3);
        // The decoder picks the pixel format, so each frame is converted to the packed layout of
        // Picture before bytes are compared.
        SwsContext* sws = sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_BGR24,
                                         SWS_BICUBIC, nullptr, nullptr, nullptr);
        uint8_t* planes[1] = {shown.data()};
        const int strides[1] = {3 * w};
        sws_scale(sws, frame->data, frame->linesize, 0, h, planes, strides);
        sws_freeContext(sws);
        double sum = 0;
        for (size_t i = 0; i < shown.size(); ++i) sum += std::pow(shown[i] - sources[f][i], 2);
        // A mean squared error of 100 gives 10 * log10(65025 / 100) = 28.1 dB. An exact match
        // divides by zero, which in floating point is infinity, so the minimum keeps its earlier
        // value.
        worst = std::min(worst, 10 * std::log10(255.0 * 255.0 * static_cast<double>(shown.size()) / sum));
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return worst;
}

TEST(VideoCompressors, EveryInstalledOneMakesFramesThatDecode) {
    const struct {
        uint32_t fourCC;
        AVCodecID decoder;
        int32_t bpp;
    } cases[] = {{MakeFourCC('c', 'v', 'i', 'd'), AV_CODEC_ID_CINEPAK, 24},
                 {MakeFourCC('m', 's', 'v', 'c'), AV_CODEC_ID_MSVIDEO1, 15},
                 {MakeFourCC('M', 'J', 'P', 'G'), AV_CODEC_ID_MJPEG, 24},
                 {MakeFourCC('D', 'I', 'V', 'X'), AV_CODEC_ID_MPEG4, 24}};
    // Ties the table to the installed list: adding a compressor fails here until it has a row
    // above.
    ASSERT_EQ(InstalledCompressors().size(), 4U);
    const int w = 160, h = 120;
    for (const auto& c : cases) {
        auto compressor = VideoCompressor::Open(c.fourCC);
        ASSERT_TRUE(compressor);
        FrameFormat out;
        ASSERT_TRUE(compressor->Propose(FrameFormat{w, h, 24, 0}, out));
        EXPECT_EQ(out.width, w);
        EXPECT_EQ(out.bpp, c.bpp);
        VideoCompressor::Settings settings;
        settings.quality = 8000;
        settings.keyFrameRate = 4;
        ASSERT_TRUE(compressor->Begin(FrameFormat{w, h, 24, 0}, settings));
        std::vector<Bytes> coded, sources;
        // With a key every four frames, nine frames hold keys at 0, 4 and 8, so two full intervals
        // are decoded.
        for (int f = 0; f < 9; ++f) {
            sources.push_back(Picture(w, h, f));
            Bytes code;
            bool key = false;
            ASSERT_TRUE(compressor->Compress(sources.back().data(), ptrdiff_t{w} * 3, false, code, key));
            if (compressor->Info().keyFrames) {
                EXPECT_EQ(key, f % 4 == 0) << f;
            }
            coded.push_back(code);
        }
        // 24 dB allows a mean squared error of about 259, or some 16 levels a byte.
        EXPECT_GT(DecodedPsnr(c.decoder, w, h, coded, sources), 24) << compressor->Info().name;
    }
}

// The host's frame may end where its readable memory does: here the page after it is unmapped.
TEST(VideoCompressors, AFrameThatEndsWhereReadableMemoryEndsIsCompressed) {
    const int w = 160, h = 120;
    const size_t bytes = size_t{w} * h * 3;
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds the frame up to whole pages and adds one for the guard. With 4096-byte pages, 57600
    // bytes become 61440 + 4096 = 65536.
    const size_t mapped = (bytes + page - 1) / page * page + page;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(base, MAP_FAILED);
    uint8_t* guard = static_cast<uint8_t*>(base) + mapped - page;
    ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
    // The frame's last byte touches the guard, so it starts partway into the first page, at offset
    // 3840 with 4096-byte pages. Reading even one byte further faults and ends the process.
    uint8_t* frame = guard - bytes;
    const Bytes picture = Picture(w, h, 0);
    std::memcpy(frame, picture.data(), bytes);
    for (const CompressorInfo& info : InstalledCompressors()) {
        auto compressor = VideoCompressor::Open(info.fourCC);
        ASSERT_TRUE(compressor && compressor->Begin(FrameFormat{w, h, 24, 0}, VideoCompressor::Settings{}));
        Bytes code;
        bool key = false;
        EXPECT_TRUE(compressor->Compress(frame, ptrdiff_t{w} * 3, true, code, key)) << info.name;
        EXPECT_FALSE(code.empty()) << info.name;
    }
    munmap(base, mapped);
}

TEST(VideoCompressors, QualityAndRateTakeEffectWhereFlagged) {
    const int w = 160, h = 120;
    for (const CompressorInfo& info : InstalledCompressors()) {
        // Totals 30 coded frames from a newly opened compressor, so no rate or key frame state
        // carries over from one run to the next.
        auto size = [&](int32_t quality, int64_t rate) {
            auto compressor = VideoCompressor::Open(info.fourCC);
            VideoCompressor::Settings settings;
            settings.quality = quality;
            settings.bytesPerSecond = rate;
            EXPECT_TRUE(compressor->Begin(FrameFormat{w, h, 24, 0}, settings));
            size_t total = 0;
            for (int f = 0; f < 30; ++f) {
                Bytes code;
                bool key = false;
                // The temporary picture lives until the end of the full expression, so its pointer
                // stays valid throughout the call.
                EXPECT_TRUE(compressor->Compress(Picture(w, h, f).data(), ptrdiff_t{w} * 3, false, code, key));
                total += code.size();
            }
            return total;
        };
        if (info.quality) {
            EXPECT_LT(size(500, 0), size(9500, 0)) << info.name;
        }
        if (info.dataRate) {
            // Quality stays at 9500 in both runs, so only the rate can make the first smaller.
            EXPECT_LT(size(9500, 2000), size(9500, 0)) << info.name;
        }
    }
}

TEST(VideoCompressors, ProposalsAndState) {
    // Lookup ignores case and returns the entry with its own spelling of the code.
    EXPECT_EQ(FindCompressor(MakeFourCC('m', 'j', 'p', 'g'))->fourCC, MakeFourCC('M', 'J', 'P', 'G'));
    EXPECT_EQ(FindCompressor(MakeFourCC('x', 'x', 'x', 'x')), nullptr);
    FrameFormat out;
    // Video 1 codes blocks of 4 x 4 pixels, and 162 leaves two over; 160 is accepted below.
    EXPECT_FALSE(VideoCompressor::Open(MakeFourCC('M', 'S', 'V', 'C'))->Propose(FrameFormat{162, 120, 24, 0}, out));
    EXPECT_FALSE(VideoCompressor::Open(MakeFourCC('c', 'v', 'i', 'd'))->Propose(FrameFormat{160, 120, 8, 0}, out));
    EXPECT_TRUE(VideoCompressor::Open(MakeFourCC('M', 'S', 'V', 'C'))->Propose(FrameFormat{160, 120, 15, 0}, out));
    // Cinepak, by contrast, must accept sizes that aren't multiples of four.
    EXPECT_TRUE(VideoCompressor::Open(MakeFourCC('c', 'v', 'i', 'd'))->Propose(FrameFormat{7, 3, 24, 0}, out));
    auto cinepak = VideoCompressor::Open(MakeFourCC('c', 'v', 'i', 'd'));
    std::vector<uint8_t> state = cinepak->State();
    ASSERT_FALSE(state.empty());
    state[4] = 1;  // grey
    ASSERT_TRUE(cinepak->SetState(state));
    EXPECT_EQ(cinepak->State(), state);
    EXPECT_FALSE(cinepak->SetState(std::vector<uint8_t>(3, 0)));
    EXPECT_TRUE(VideoCompressor::Open(MakeFourCC('D', 'I', 'V', 'X'))->State().empty());
}

// The configuration box's switches live in the compressor's state: Cinepak's grey switch travels
// with its state; the others have none, and setting none leaves their state as it was.
TEST(VideoCompressors, SwitchesLiveInTheState) {
    for (const CompressorInfo& info : InstalledCompressors()) {
        SCOPED_TRACE(info.name);
        const auto compressor = VideoCompressor::Open(info.fourCC);
        const std::vector<CompressorSwitch> switches = compressor->Switches();
        EXPECT_EQ(!switches.empty(), info.hasConfigure);
        const std::vector<uint8_t> before = compressor->State();
        // A vector of bool has no bool array to point at, hence the plain array. The extra element
        // keeps it from being empty when there are no switches, and isn't passed on.
        const auto all = std::make_unique<bool[]>(switches.size() + 1);
        std::fill_n(all.get(), switches.size(), true);
        compressor->SetSwitches({all.get(), switches.size()});
        // Checks both directions: with switches, turning all on must change the state, so at least
        // one has to start off; without them the state must stay the same.
        EXPECT_EQ(compressor->State() == before, switches.empty());
        const auto other = VideoCompressor::Open(info.fourCC);
        // A compressor without switches must accept its own state too, even an empty one.
        ASSERT_TRUE(other->SetState(compressor->State()));
        for (const CompressorSwitch& item : other->Switches()) EXPECT_TRUE(item.on) << item.caption;
    }
}

}  // namespace
