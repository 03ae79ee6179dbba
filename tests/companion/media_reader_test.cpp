// The reader against ffmpeg's own decoding of files that ffmpeg writes.
#include "companion/media_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "ffmpeg_util.h"
#include "test_util.h"

namespace {

using namespace kiv;
using Bytes = std::vector<uint8_t>;

class MediaReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kiv_test::TempDir;
        const std::string in =
            "-f lavfi -i testsrc=size=176x144:rate=25:duration=2 "
            "-f lavfi -i sine=frequency=997:sample_rate=44100:duration=2 ";
        Run(in + "-c:v mpeg1video -bf 2 -g 12 -c:a mp2 -f mpeg " + Path("ps.mpg"));
        Run(in + "-an -c:v mpeg2video -bf 2 -g 9 -f mpeg2video " + Path("open.m2v"));
        Run(in + "-vn -c:a libmp3lame -b:a 128k " + Path("tone.mp3"));
    }
    static void TearDownTestSuite() { delete dir_; }

    static std::string Path(const std::string& name) { return *dir_ / name; }
    static void Run(const std::string& args) {
        ASSERT_EQ(std::system(("ffmpeg -v error -y " + args).c_str()), 0) << args;
    }
    static Bytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static Bytes Frames(const std::string& name) { return kiv_test::FfmpegFrames(Path(name)); }
    static Bytes Samples(const std::string& name) {
        Run("-i " + Path(name) + " -f s16le -acodec pcm_s16le " + Path(name + ".pcm"));
        return Read(Path(name + ".pcm"));
    }

    static kiv_test::TempDir* dir_;
};

kiv_test::TempDir* MediaReaderTest::dir_ = nullptr;

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

void CheckVideo(MediaReader& reader, const Bytes& expected) {
    const ReaderVideo& v = reader.Video();
    const size_t frameBytes = static_cast<size_t>(v.width) * v.height * 3;
    ASSERT_EQ(static_cast<size_t>(v.frames), expected.size() / frameBytes);
    std::vector<Bytes> sequential;
    for (int64_t n = 0; n < v.frames; ++n) {
        Bytes frame(frameBytes);
        ASSERT_TRUE(reader.ReadFrame(n, frame.data())) << n;
        EXPECT_GT(Psnr(frame.data(), &expected[static_cast<size_t>(n) * frameBytes], frameBytes), 40) << n;
        sequential.push_back(std::move(frame));
    }
    for (const int64_t n :
         {int64_t{37}, int64_t{2}, int64_t{0}, v.frames - 1, int64_t{13}, int64_t{14}, int64_t{12}, int64_t{25}}) {
        Bytes frame(frameBytes);
        ASSERT_TRUE(reader.ReadFrame(n, frame.data())) << n;
        EXPECT_EQ(frame, sequential[static_cast<size_t>(n)]) << "frame " << n << " after a seek";
    }
    EXPECT_FALSE(reader.ReadFrame(v.frames, sequential[0].data()));
}

TEST_F(MediaReaderTest, ProgramStreamWithBFrames) {
    std::string message;
    auto reader = MediaReader::Open(Path("ps.mpg"), "mpeg", nullptr, message);
    ASSERT_TRUE(reader) << message;
    EXPECT_TRUE(reader->Video().systemStream);
    EXPECT_FALSE(reader->Video().mpeg2);
    EXPECT_NEAR(reader->Video().fps, 25.0, 1e-9);
    CheckVideo(*reader, Frames("ps.mpg"));
    ASSERT_TRUE(reader->HasAudio());
    EXPECT_EQ(reader->Audio().layer, 2);
}

TEST_F(MediaReaderTest, ElementaryStreamWithOpenGroups) {
    std::string message;
    auto reader = MediaReader::Open(Path("open.m2v"), "mpegvideo", nullptr, message);
    ASSERT_TRUE(reader) << message;
    EXPECT_TRUE(reader->Video().mpeg2);
    CheckVideo(*reader, Frames("open.m2v"));
}

TEST_F(MediaReaderTest, SamplesAreExactFromAnyPosition) {
    std::string message;
    auto reader = MediaReader::Open(Path("tone.mp3"), "mp3", nullptr, message);
    ASSERT_TRUE(reader) << message;
    const ReaderAudio& a = reader->Audio();
    EXPECT_EQ(a.layer, 3);
    EXPECT_EQ(a.rate, 44100);
    const int64_t total = a.samples;
    std::vector<int16_t> all(static_cast<size_t>(total) * a.channels);
    ASSERT_EQ(reader->ReadSamples(0, total, all.data()), total);
    const Bytes theirs = Samples("tone.mp3");
    EXPECT_GE(total, static_cast<int64_t>(theirs.size() / 2 / a.channels)) << "padding stays in";
    for (const int64_t at : {int64_t{44100}, int64_t{1000}, int64_t{3000}, total - 100}) {
        std::vector<int16_t> part(100 * static_cast<size_t>(a.channels));
        ASSERT_EQ(reader->ReadSamples(at, 100, part.data()), std::min<int64_t>(100, total - at));
        EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + at * a.channels)) << at;
    }
    EXPECT_EQ(reader->ReadSamples(total, 10, all.data()), 0);
}

TEST_F(MediaReaderTest, ScanningCanBeStopped) {
    std::string message = "x";
    int calls = 0;
    EXPECT_FALSE(MediaReader::Open(
        Path("ps.mpg"), "mpeg", [&](double) { return ++calls < 1; }, message));
    EXPECT_EQ(message, "");
}

TEST_F(MediaReaderTest, DamagedFilesFailOrReadWhatTheyHold) {
    const Bytes noise = kiv_test::Noise(20000, 5);
    std::ofstream(Path("noise.mpg"), std::ios::binary).write(reinterpret_cast<const char*>(noise.data()), 20000);
    std::string message;
    auto none = MediaReader::Open(Path("noise.mpg"), "mpeg", nullptr, message);
    if (none && none->HasVideo()) {
        Bytes frame(static_cast<size_t>(none->Video().width) * none->Video().height * 3);
        none->ReadFrame(0, frame.data());
    }
    const Bytes whole = Read(Path("ps.mpg"));
    std::ofstream(Path("cut.mpg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size() / 2));
    auto cut = MediaReader::Open(Path("cut.mpg"), "mpeg", nullptr, message);
    ASSERT_TRUE(cut) << message;
    Bytes frame(static_cast<size_t>(cut->Video().width) * cut->Video().height * 3);
    EXPECT_TRUE(cut->ReadFrame(cut->Video().frames / 2, frame.data()));
    EXPECT_FALSE(MediaReader::Open(Path("missing.mpg"), "mpeg", nullptr, message));
}

}  // namespace
