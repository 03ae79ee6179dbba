// HAV: writing and reading with FAST and BEST against ffmpeg's lossless ffvhuff and FFV1 on the
// same frames. Arguments: the source frames (raw blue, green, red), width, height, a scratch
// folder, then ffmpeg's times in seconds and sizes in bytes: ffvhuff write, read, size, FFV1
// write, read, size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench_util.h"
#include "formats/movie/ff_hav.h"
#include "foundation/errors.h"
#include "media/image.h"

namespace {

using kiv_bench::Clock;
using kiv_bench::Seconds;

// Times are in seconds and include opening and closing the file. The flag same starts true and,
// once a frame differs, stays false.
struct Run {
    double write = 0, read = 0;
    uintmax_t size = 0;
    bool same = true;
};

// Writes all frames to name with one method, then reads that same file back and compares every
// frame with the source.
Run Measure(int32_t method, const std::vector<uint8_t>& source, int w, int h, const std::string& name) {
    using namespace kiv;
    const size_t frameBytes = static_cast<size_t>(w) * h * 3;
    const int32_t frames = static_cast<int32_t>(source.size() / frameBytes);
    Run run;
    // The method is set apart from any file, ahead of HAVCreate, which takes no method argument.
    HAVSetMethod(method);
    Image frame;
    // Copying and comparing a frame in one piece relies on rows without gaps: at a width of 321 a
    // row must take 963 bytes, not a padded 964.
    _imgalloc_(*frame, w, h, 24, 1, "Bench.frame");
    auto start = Clock::now();
    {
        Owned<MviFile> out = HAVCreate(name, 25.0, frames);
        for (int32_t f = 0; f < frames; ++f) {
            std::memcpy(frame->data, &source[static_cast<size_t>(f) * frameBytes], frameBytes);
            out->ImgSave(*frame);
        }
        // Closing belongs to the timed block, so work left until then is counted, and the file is
        // finished before its size is taken.
        out->Close();
    }
    run.write = Seconds(start);
    run.size = std::filesystem::file_size(name);
    start = Clock::now();
    Image shown;
    {
        Owned<MviFile> in = HAVOpen(name, FileScan{});
        // Reading numbers the frames from 1, whereas writing counted from 0, hence f - 1 in the
        // source offset.
        for (int32_t f = 1; f <= frames; ++f) {
            in->ImgLoad(*shown, 0, 1, nullptr);
            // The comparison runs inside the timed span and so adds to the read time. After a
            // first mismatch the && skips it for the remaining frames.
            run.same =
                run.same && std::memcmp(shown->data, &source[static_cast<size_t>(f - 1) * frameBytes], frameBytes) == 0;
        }
        in->Close();
    }
    run.read = Seconds(start);
    return run;
}

}  // namespace

// Gives each method a write row and a read row. A frame that came back different fails the
// conditions of the write row, whose note then says so; the exit status stays 0.
int main(int argc, char** argv) {
    if (argc != 11) {
        std::fprintf(stderr,
                     "usage: hav_bench SOURCE WIDTH HEIGHT FOLDER HUFF_W HUFF_R HUFF_SIZE FFV1_W FFV1_R FFV1_SIZE\n");
        return 2;
    }
    const kiv_bench::Bytes source = kiv_bench::ReadFile(argv[1]);
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    const std::string folder = argv[4];
    const kiv::ExportBase base;
    // write, read and size are positions in argv, not values. The limits are ratios to the peer's
    // time: if ffvhuff writes in 2.0 s, FAST may take up to 3.0 s at 1.5.
    const struct {
        const char* name;
        int32_t method;
        const char* peer;
        int write, read, size;
        double writeLimit, readLimit;
    } runs[] = {{"FAST", kiv::kHavFast, "ffvhuff", 5, 6, 7, 1.5, 1.0},
                {"BEST", kiv::kHavBest, "FFV1", 8, 9, 10, 3.0, 0.5}};
    for (const auto& r : runs) {
        // Both methods use the same scratch name, so Measure has to take the size before the next
        // run begins.
        const Run ours = Measure(r.method, source, w, h, folder + "/bench.hav");
        const double tw = std::atof(argv[r.write]), tr = std::atof(argv[r.read]), ts = std::atof(argv[r.size]);
        const std::string sizes = kiv_bench::Note("%.1f MB against %.1f MB%s", static_cast<double>(ours.size) / 1e6,
                                                  ts / 1e6, ours.same ? "" : ", NOT LOSSLESS");
        kiv_bench::Row(kiv_bench::Note("hav %s write %dx%d", r.name, w, h), ours.write, r.peer, tw, r.writeLimit, sizes,
                       ours.same);
        kiv_bench::Row(kiv_bench::Note("hav %s read %dx%d", r.name, w, h), ours.read, r.peer, tr, r.readLimit);
    }
    return 0;
}
