// MPEG-1 at 1700 kbit/s through the format layer: our writer and reader against ffmpeg on the same
// frames. Arguments: the source frames and the frames that ffmpeg's encoding decodes to (raw blue,
// green, red), width, height, a scratch folder, then ffmpeg's writing and reading times in seconds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_util.h"
#include "formats/movie/ff_mpg.h"
#include "foundation/errors.h"
#include "media/image.h"

namespace {

using kiv_bench::Bytes;
using kiv_bench::Clock;
using kiv_bench::Psnr;
using kiv_bench::ReadFile;
using kiv_bench::Seconds;

}  // namespace

int main(int argc, char** argv) {
    using namespace kiv;
    if (argc != 8) {
        std::fprintf(stderr, "usage: mpeg_bench SOURCE THEIRS WIDTH HEIGHT FOLDER THEIR_WRITE THEIR_READ\n");
        return 2;
    }
    const Bytes source = ReadFile(argv[1]);
    const Bytes theirs = ReadFile(argv[2]);
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    const std::string file = std::string(argv[5]) + "/ours.m1v";
    const size_t frameBytes = static_cast<size_t>(w) * h * 3;
    const auto frames = static_cast<int32_t>(source.size() / frameBytes);
    const ExportBase base;

    // ffmpeg's -b:v alone keeps the mean rate, as a variable rate without limits does here.
    MpgSetBitRates(1700, 0, 0, true);
    Image frame;
    _imgalloc_(*frame, w, h, 24, 1, "Bench.frame");
    auto start = Clock::now();
    {
        MpgFile out(false);
        MpgCreate(out, file, 25.0, frames, 0);
        for (int32_t f = 0; f < frames; ++f) {
            std::memcpy(frame->data, &source[static_cast<size_t>(f) * frameBytes], frameBytes);
            MpgImgSave(out, *frame);
        }
        MpgClose(out);
    }
    const double write = Seconds(start);
    if (!NoError()) return 1;

    start = Clock::now();
    std::vector<Bytes> shown;
    {
        MpgFile in(false);
        MpgOpen(in, file, 0, FileScan{});
        if (in.d.frameCount != frames) return 1;
        for (int32_t f = 1; f <= frames; ++f) {
            MpgImgLoad(in, *frame, 0, 1);
            shown.emplace_back(frame->data, frame->data + frameBytes);
        }
        MpgClose(in);
    }
    const double read = Seconds(start);
    if (!NoError()) return 1;

    double psnr = 0, theirPsnr = 0;
    for (size_t f = 0; f < static_cast<size_t>(frames); ++f) {
        psnr += Psnr(&source[f * frameBytes], shown[f].data(), frameBytes);
        if (theirs.size() >= (f + 1) * frameBytes)
            theirPsnr += Psnr(&source[f * frameBytes], &theirs[f * frameBytes], frameBytes);
    }
    psnr /= frames;
    theirPsnr /= frames;
    const double theirWrite = std::atof(argv[6]), theirRead = std::atof(argv[7]);
    // At most 1.15 times ffmpeg's time, at a quality no lower.
    kiv_bench::Row(kiv_bench::Note("mpeg-1 write %dx%d", w, h), write, "ffmpeg mpeg1video", theirWrite, 1.15,
                   kiv_bench::Note("%+.2f dB", psnr - theirPsnr), psnr >= theirPsnr);
    kiv_bench::Row(kiv_bench::Note("mpeg-1 read %dx%d", w, h), read, "ffmpeg", theirRead, 1.15);
    return 0;
}
