/*
 * Checks reading of AVI files by comparing it with what ffmpeg decodes or with a plain read from
 * start to end. ffmpeg makes the input files in a temporary directory, and a handle owned by a
 * smart pointer then serves frames or samples by position. Reads are repeated out of order,
 * because a result must depend on the position alone and not on the read before it. The last test
 * covers files that must not open, for which the open function returns null.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "companion/avi_dd.h"
#include "test_util.h"

namespace {

using kiv_test::TempDir;

// Lets unique_ptr close the handle when a test ends, also after a failed ASSERT. unique_ptr does
// not call it for null, so a failed open needs no special case.
struct Closer {
    void operator()(kiv::AviDD* h) const { kiv::avi_close_DD(h); }
};
using Handle = std::unique_ptr<kiv::AviDD, Closer>;

// Success means that the command exited with 0. Its output is discarded, and the path is quoted
// for the shell.
bool Make(const std::string& args, const std::string& path) {
    return std::system(("ffmpeg -y -v error " + args + " '" + path + "' >/dev/null 2>&1").c_str()) == 0;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// 8-bit video comes with its palette; its frames are the palette indices that ffmpeg shows.
TEST(AviDD, PaletteAndFramesInAnyOrder) {
    TempDir dir;
    const std::string path = dir / "pal.avi";
    ASSERT_TRUE(Make("-f lavfi -i testsrc=size=40x30:rate=10:duration=2 -c:v rawvideo -pix_fmt pal8", path));
    ASSERT_TRUE(Make("-i '" + path + "' -f rawvideo -pix_fmt bgr24", dir / "ref.raw"));
    const std::vector<uint8_t> ref = Bytes(dir / "ref.raw");
    const Handle h(kiv::avi_open_DD(path));
    ASSERT_TRUE(h);
    kiv::AviDDInfo info;
    kiv::avi_get_info_DD(h.get(), info);
    ASSERT_EQ(info.bpp, 8);
    EXPECT_TRUE(info.hasPalette);
    ASSERT_EQ(info.frames, 20);
    EXPECT_DOUBLE_EQ(info.fps, 10);
    // One byte per pixel, 1200 for a frame; the reference holds three bytes for each, so frame 19
    // starts there at 19 * 3600 = 68400.
    std::vector<uint8_t> pixels(size_t{40} * 30);
    // Starts at the last frame, jumps back to the first, and includes the neighbours 7 and 8.
    // Palette entries are compared part by part in the blue, green, red order of the reference.
    for (const int32_t n : {19, 0, 7, 8, 3}) {
        ASSERT_TRUE(kiv::avi_get_frame_DD(h.get(), pixels.data(), n));
        for (size_t i = 0; i < pixels.size(); ++i)
            for (size_t c = 0; c < 3; ++c)
                ASSERT_EQ(info.palette[size_t{3} * pixels[i] + c], ref[static_cast<size_t>(n) * pixels.size() * 3 + 3 * i + c])
                    << "frame " << n << " pixel " << i;
    }
    // Frames count from 0, so 20 is the first one past the end.
    EXPECT_FALSE(kiv::avi_get_frame_DD(h.get(), pixels.data(), 20));
}

// The sample count is exact, and any position gives the samples that reading from the start gives.
TEST(AviDD, SamplesCountedAndSought) {
    TempDir dir;
    const std::string path = dir / "snd.avi";
    ASSERT_TRUE(
        Make("-f lavfi -i testsrc=size=32x32:rate=25:duration=1 -f lavfi -i "
             "sine=sample_rate=11025:duration=1 -c:v mjpeg -c:a pcm_s16le -ac 2",
             path));
    const Handle h(kiv::avi_open_DD(path));
    ASSERT_TRUE(h);
    kiv::AviDDInfo info;
    kiv::avi_get_info_DD(h.get(), info);
    ASSERT_EQ(info.sampleFrames, 11025);
    EXPECT_EQ(info.waveFormat.blockAlign, 4);
    std::vector<uint8_t> whole(size_t{11025} * 4), part(400);
    int64_t frames = 0, bytes = 0, at = 0;
    while (at < 11025) {
        // The buffer size is in bytes: 4000 bytes hold up to 1000 frames of 4 bytes. Fewer may
        // arrive, so the loop advances by the count returned, and the check for more than zero
        // keeps it from running forever.
        ASSERT_TRUE(kiv::avi_get_sample_DD(h.get(), at, whole.data() + at * 4, 4000, frames, bytes));
        ASSERT_GT(frames, 0);
        at += frames;
    }
    // Reading exactly at the end succeeds with no frames, unlike a video frame past the end, which
    // fails.
    ASSERT_TRUE(kiv::avi_get_sample_DD(h.get(), 11025, part.data(), 400, frames, bytes));
    EXPECT_EQ(frames, 0);
    for (const int64_t first : {5000, 17, 10990}) {
        ASSERT_TRUE(kiv::avi_get_sample_DD(h.get(), first, part.data(), 400, frames, bytes));
        // 400 bytes are 100 frames, but from 10990 only 35 are left, which makes 140 bytes.
        EXPECT_EQ(frames, std::min<int64_t>(100, 11025 - first));
        EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + bytes),
                  std::vector<uint8_t>(whole.begin() + first * 4, whole.begin() + first * 4 + bytes));
    }
}

TEST(AviDD, RefusesWhatIsNoAvi) {
    TempDir dir;
    EXPECT_EQ(kiv::avi_open_DD(dir / "missing.avi"), nullptr);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the open below.
    std::ofstream(dir / "text.avi") << "RIFF....AVI LIST not really";
    EXPECT_EQ(kiv::avi_open_DD(dir / "text.avi"), nullptr);
    // A name is never taken for a protocol or a pattern.
    EXPECT_EQ(kiv::avi_open_DD("file:" + dir / "missing.avi"), nullptr);
}

}  // namespace
