// Cinepak: our encoder against ffmpeg's on the same frames. Arguments: the source frames and the
// frames that ffmpeg's encoding decodes to (raw blue, green, red), width, height, key-frame
// interval, ffmpeg's encoding time in seconds, its file size in bytes, and the clip's name.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "bench_util.h"
#include "platform/cinepak.h"

namespace {

using kiv_bench::Bytes;
using kiv_bench::Clock;
using kiv_bench::Psnr;
using kiv_bench::ReadFile;

}  // namespace

// Encodes the whole clip inside one timed span and only then decodes it, so that the decoder's
// cost stays out of our time. Returns 2 for a wrong argument count and 1 when a packet yields no
// picture. A missed target still returns 0, as the verdict travels in the row's conditions flag.
int main(int argc, char** argv) {
    if (argc != 9) {
        std::fprintf(stderr, "usage: cinepak_bench SOURCE THEIRS WIDTH HEIGHT KEYINT THEIR_SECONDS THEIR_BYTES CLIP\n");
        return 2;
    }
    const Bytes source = ReadFile(argv[1]);
    const Bytes theirs = ReadFile(argv[2]);
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]), keyInterval = std::atoi(argv[5]);
    const double theirSeconds = std::atof(argv[6]);
    const double theirBytes = std::atof(argv[7]);
    const size_t frameBytes = static_cast<size_t>(w) * h * 3;
    // The division drops an incomplete frame at the end: at 320x240 a frame is 230400 bytes, so a
    // source of 500000 bytes counts as 2 frames.
    const size_t frames = source.size() / frameBytes;

    kiv::CinepakEncoder encoder(w, h);
    std::vector<Bytes> coded;
    const auto start = Clock::now();
    // One encoder object takes the frames in order. KEYINT is a divisor here and must not be 0;
    // with 25, frames 0, 25 and 50 are asked for as key frames.
    for (size_t f = 0; f < frames; ++f)
        coded.push_back(encoder.Encode(&source[f * frameBytes], w * 3, f % keyInterval == 0, kiv::CinepakSettings{}));
    const double seconds = kiv_bench::Seconds(start);

    av_log_set_level(AV_LOG_QUIET);
    AVCodecContext* ctx = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_CINEPAK));
    ctx->width = w;
    ctx->height = h;
    // No container supplies the stream's parameters, so they are set by hand before avcodec_open2.
    // A depth of 8 would make this decoder emit palette indices, while the loop below reads three
    // bytes per pixel.
    ctx->bits_per_coded_sample = 24;
    avcodec_open2(ctx, nullptr, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    double ours = 0, theirsPsnr = 0, bytes = 0;
    Bytes shown(frameBytes);
    for (size_t f = 0; f < frames; ++f) {
        bytes += static_cast<double>(coded[f].size());
        // The packet gets its own buffer because av_new_packet adds the padding that decoders may
        // read beyond the payload, which a plain vector lacks.
        av_new_packet(packet, static_cast<int>(coded[f].size()));
        std::copy(coded[f].begin(), coded[f].end(), packet->data);
        avcodec_send_packet(ctx, packet);
        // The decoder holds its own reference to the data after the send, so the same packet can
        // be refilled in the next round.
        av_packet_unref(packet);
        // Each packet must give its picture at once: the index f pairs the decoded picture with
        // its source frame, and there is no draining step at the end.
        if (avcodec_receive_frame(ctx, frame) != 0) return 1;
        // Decoded rows lie linesize[0] bytes apart, which may exceed w * 3, and hold red first.
        // Reading offset 2 - c reverses that: c = 0 fetches byte 2, the blue one, so shown is
        // packed like the source.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    shown[(static_cast<size_t>(y) * w + x) * 3 + c] =
                        frame->data[0][y * frame->linesize[0] + 3 * x + 2 - c];
        ours += Psnr(&source[f * frameBytes], shown.data(), frameBytes);
        // Guards against reading past the end when THEIRS holds fewer frames than the source.
        if (theirs.size() >= (f + 1) * frameBytes)
            theirsPsnr += Psnr(&source[f * frameBytes], &theirs[f * frameBytes], frameBytes);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    const double n = static_cast<double>(frames);
    // Both qualities are means of per-frame decibels, so a positive dB means ours is closer to the
    // source. The bytes on our side are coded frames alone, without a container.
    const double dB = ours / n - theirsPsnr / n, size = bytes / theirBytes;
    // At least 25 times as fast, at most 0.5 dB lower and at most 1.25 times the size.
    kiv_bench::Row(kiv_bench::Note("cinepak write %dx%d %s", w, h, argv[8]), seconds, "ffmpeg cinepak", theirSeconds,
                   1 / 25.0, kiv_bench::Note("%+.2f dB, size x%.2f", dB, size), dB >= -0.5 && size <= 1.25);
    return 0;
}
