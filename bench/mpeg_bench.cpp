// MPEG-1 at 1700 kbit/s: our writer and reader against ffmpeg on the same frames. Arguments: the
// source frames and the frames that ffmpeg's encoding decodes to (raw blue, green, red), width,
// height, a scratch folder, then ffmpeg's writing and reading times in seconds.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench_util.h"
#include "companion/media_reader.h"
#include "companion/mpeg_writer.h"

namespace {

using kiv_bench::Bytes;
using kiv_bench::Psnr;
using kiv_bench::ReadFile;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: mpeg_bench SOURCE THEIRS WIDTH HEIGHT FOLDER THEIR_WRITE THEIR_READ\n");
        return 2;
    }
    const Bytes source = ReadFile(argv[1]);
    const Bytes theirs = ReadFile(argv[2]);
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    const std::string file = std::string(argv[5]) + "/ours.m1v";
    const size_t frameBytes = static_cast<size_t>(w) * h * 3;
    const size_t frames = source.size() / frameBytes;

    auto start = Clock::now();
    auto stream = kiv::ffmpeg_video_create(file, w, h, 25.0, kiv::mpeg_type::kMpeg1);
    if (!stream || !stream->SetBitRate(1700000, 0, 0, true)) return 1;
    for (size_t f = 0; f < frames; ++f)
        if (!stream->Write(&source[f * frameBytes])) return 1;
    if (!stream->Close()) return 1;
    const double write = Seconds(start);

    start = Clock::now();
    std::string message;
    auto reader = kiv::MediaReader::Open(file, "mpegvideo", nullptr, message);
    if (!reader || static_cast<size_t>(reader->Video().frames) != frames) return 1;
    Bytes frame(frameBytes);
    double psnr = 0;
    std::vector<Bytes> shown;
    for (size_t f = 0; f < frames; ++f) {
        if (!reader->ReadFrame(static_cast<int64_t>(f), frame.data())) return 1;
        shown.push_back(frame);
    }
    const double read = Seconds(start);
    double theirPsnr = 0;
    for (size_t f = 0; f < frames; ++f) {
        psnr += Psnr(&source[f * frameBytes], shown[f].data(), frameBytes);
        if (theirs.size() >= (f + 1) * frameBytes)
            theirPsnr += Psnr(&source[f * frameBytes], &theirs[f * frameBytes], frameBytes);
    }
    psnr /= static_cast<double>(frames);
    theirPsnr /= static_cast<double>(frames);
    const double theirWrite = std::atof(argv[6]), theirRead = std::atof(argv[7]);
    std::printf(
        "mpeg-1 write %dx%d, %zu frames | ours %6.3f s %6.2f dB | ffmpeg %6.3f s %6.2f dB | time x%.2f, dB %+.2f\n", w,
        h, frames, write, psnr, theirWrite, theirPsnr, write / theirWrite, psnr - theirPsnr);
    std::printf("mpeg-1 read  %dx%d, %zu frames | ours %6.3f s | ffmpeg %6.3f s | time x%.2f\n", w, h, frames, read,
                theirRead, read / theirRead);
    return 0;
}
