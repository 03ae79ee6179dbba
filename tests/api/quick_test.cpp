// The quick conversion through the built library; ffprobe and sox read what it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "api_util.h"
#include "convert_host.h"
#include "image_util.h"
#include "kiv.h"

namespace {

using kiv_test::ExpectRefused;
using kiv_test::Last;
using kiv_test::Shell;

// The clips and sounds are made on request, so a test can rely on a pattern such as *.gif matching
// nothing.
class QuickTest : public ::testing::Test {
protected:
    void MakeClips() {
        // The slash binds tighter than the plus, so the closing shell quote travels inside the
        // file name given to dir. The clips have 5 frames (10 x 0.5), 3 frames (5 x 0.6) and 1
        // frame.
        ASSERT_TRUE(
            Shell("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=40x30:rate=10:duration=0.5 '" + dir / "a.gif'"));
        ASSERT_TRUE(
            Shell("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=56x20:rate=5:duration=0.6 '" + dir / "b.gif'"));
        ASSERT_TRUE(Shell("convert -size 24x24 xc:red -colors 8 '" + dir / "c.gif'"));
    }
    void MakeSounds() {
        // Neither file has the largest value of everything: a.wav has the higher rate, b.wav more
        // channels and bits.
        ASSERT_TRUE(Shell("sox -n -r 22050 -c 1 -b 8 '" + dir / "a.wav' synth 0.5 sine 300"));
        ASSERT_TRUE(Shell("sox -n -r 11025 -c 2 -b 16 '" + dir / "b.wav' synth 0.25 sine 500"));
    }
    // -count_frames makes ffprobe decode the file, which nb_read_frames needs.
    std::string Probe(const std::string& name, const std::string& entries) {
        return kiv_test::Run("ffprobe -v error -count_frames -show_entries " + entries + " -of csv=p=0 '" + name + "'");
    }
    kiv_test::TempDir dir;
};

TEST_F(QuickTest, VideoFilesAreWrittenOneAfterTheOther) {
    MakeClips();
    const std::string out = dir / "out.flc";
    // Width and height are taken separately: 56 from b.gif and 30 from a.gif, though no clip is 56
    // x 30. They become 48 and 32, and the rate is the 10 of a.gif.
    EXPECT_EQ(KivQuickConvert(out.c_str(), (dir / "*.gif").c_str(), nullptr, K_AUTO, K_AUTO, K_AUTO_F), 0);
    EXPECT_EQ(Last().result, KIV_RESULT_OK);
    // 5 + 3 + 1 frames and the ring frame; 56 x 30 rounded to multiples of 16; the largest rate.
    EXPECT_EQ(Probe(out, "stream=width,height,nb_read_frames,r_frame_rate"), "48,32,10/1,10\n");
}

TEST_F(QuickTest, AGivenWidthTakesTheHeightFromTheList) {
    MakeClips();
    const std::string out = dir / "out.flc";
    // 100 becomes 96, and the image's own height of 24 becomes 32. The height is not scaled up
    // with the width.
    EXPECT_EQ(KivQuickConvert(out.c_str(), (dir / "c.gif").c_str(), "", 100, K_AUTO, K_AUTO_F), 0);
    EXPECT_EQ(Probe(out, "stream=width,height,r_frame_rate"), "96,32,1000/33\n")
        << "a still image has no rate: 30 frames per second, 33 ms in FLIC";
}

TEST_F(QuickTest, SoundFilesTakeTheLargestFormat) {
    MakeSounds();
    const std::string out = dir / "out.wav";
    EXPECT_EQ(KivQuickConvert(out.c_str(), nullptr, (dir / "a.wav;" + dir / "b.wav").c_str(), K_AUTO, K_AUTO, K_AUTO_F),
              0);
    EXPECT_EQ(kiv_test::Run("soxi -r '" + out + "'; soxi -c '" + out + "'; soxi -b '" + out + "'"), "22050\n2\n16\n");
    const int samples = std::stoi(kiv_test::Run("soxi -s '" + out + "'"));
    // b.wav has a quarter second, which is 5512.5 samples at 22050 Hz; the tolerance of 1 covers
    // the rounding.
    EXPECT_NEAR(samples, 11025 + 5512, 1) << "half a second, then a quarter second resampled";
}

TEST_F(QuickTest, ListsWithoutFilesWriteNothing) {
    MakeSounds();
    const std::string out = dir / "out.wav";
    // No GIF was made in this test, so the sound pattern matches nothing, and the empty video list
    // counts as no list.
    EXPECT_EQ(KivQuickConvert(out.c_str(), "", (dir / "*.gif").c_str(), K_AUTO, K_AUTO, K_AUTO_F),
              KIV_RESULT_QUICK_SOURCE);
    EXPECT_EQ(Last().result, KIV_RESULT_QUICK_SOURCE);
    EXPECT_EQ(KivQuickConvert(out.c_str(), nullptr, nullptr, K_AUTO, K_AUTO, K_AUTO_F), KIV_RESULT_QUICK_SOURCE);
    EXPECT_FALSE(std::filesystem::exists(out));
    // A null output name also returns 0, so the return value alone does not tell this refusal from
    // success; the last-error record does.
    EXPECT_EQ(KivQuickConvert(nullptr, nullptr, (dir / "*.wav").c_str(), K_AUTO, K_AUTO, K_AUTO_F), 0);
    ExpectRefused();
}

TEST_F(QuickTest, AFileThatCannotBeReadStopsTheConversion) {
    MakeClips();
    ASSERT_TRUE(Shell("convert -size 40x30 xc:blue '" + dir / "d.bmp'"));
    std::filesystem::resize_file(dir / "d.bmp", 200);
    const std::string out = dir / "out.flc";
    // The damaged picture stands in the middle, to show that what comes before it is written and
    // what comes after is not.
    const std::string vid = dir / "a.gif;" + dir / "d.bmp;" + dir / "b.gif";
    const std::vector<std::string> lines = kiv_test::TraceOf([&] {
        EXPECT_EQ(KivQuickConvert(out.c_str(), vid.c_str(), nullptr, K_AUTO, K_AUTO, K_AUTO_F),
                  KIV_RESULT_QUICK_SOURCE);
    });
    EXPECT_EQ(Last().result, KIV_RESULT_QUICK_SOURCE);
    // std::search wants these lines next to each other and in this order, unlike the single
    // lookups further down.
    const std::vector<std::string> call{"#KivQuickConvert", "#  out=" + out,  "#  vid=" + vid, "#  aud=NULL",
                                        "#  resX=K_AUTO",   "#  resY=K_AUTO", "#  fps=K_AUTO"};
    EXPECT_NE(std::search(lines.begin(), lines.end(), call.begin(), call.end()), lines.end());
    // Blocks count from 0, so block 1 is d.bmp, the second file.
    const std::vector<std::string> block{"#_QC_VideoSource", "#  blockNum=1"};
    EXPECT_NE(std::search(lines.begin(), lines.end(), block.begin(), block.end()), lines.end());
    EXPECT_TRUE(kiv_test::Contains(lines, "#_QC_Error"));
    EXPECT_TRUE(kiv_test::Contains(lines, "#  result=3"));
    // The 5 frames of a.gif and the ring frame.
    EXPECT_EQ(Probe(out, "stream=nb_read_frames"), "6\n") << "the frames of a.gif are kept";
}

// An output that cannot be written fails the call with its error in the last-error record.
TEST_F(QuickTest, AnOutputThatCannotBeWrittenReportsItsError) {
    MakeClips();
    const std::string out = dir / "missing/out.flc";
    EXPECT_EQ(KivQuickConvert(out.c_str(), (dir / "a.gif").c_str(), nullptr, K_AUTO, K_AUTO, K_AUTO_F),
              KIV_RESULT_ERROR);
    const ApiResultRec rec = Last();
    EXPECT_EQ(rec.result, KIV_RESULT_ERROR);
    EXPECT_EQ(rec.errorGroup, 6);
    EXPECT_NE(rec.errorCode, 0);
}

// Progress is reported repeatedly, so the static flag limits the nested attempt to one. The call
// must be refused while the outer conversion is running, and its 0 is again not a success.
void StartsAnother(KivRec* mData, int32_t, int32_t, int32_t) {
    static bool tried = false;
    if (tried) return;
    tried = true;
    EXPECT_EQ(KivQuickConvert("/tmp/never.wav", nullptr, "/tmp/*.wav", K_AUTO, K_AUTO, K_AUTO_F), 0);
    ExpectRefused();
    (void)mData;
}

void OneFrame(KivRec* mData, int32_t blockNum) {
    // Returning without setting pixels ends the video after one picture.
    if (blockNum > 0) return;
    const uint8_t pixels[4 * 4 * 3] = {};
    KivSrcSetPixels(mData, pixels, nullptr, 4, 4, 24);
}

TEST_F(QuickTest, VideoIntoASoundOnlyNameIsRefused) {
    MakeClips();
    MakeSounds();
    for (const char* name : {"out.wav", "out.ogg"}) {
        const std::string out = dir / name;
        EXPECT_EQ(KivQuickConvert(out.c_str(), (dir / "*.gif").c_str(), nullptr, K_AUTO, K_AUTO, K_AUTO_F),
                  KIV_RESULT_ERROR)
            << name;
        const ApiResultRec rec = Last();
        EXPECT_EQ(std::vector<int32_t>({rec.errorGroup, rec.errorCode}), std::vector<int32_t>({12, 5})) << name;
        EXPECT_FALSE(std::filesystem::exists(out)) << name;
    }
    // With sound beside the pictures the name takes the sound.
    const std::string out = dir / "out.wav";
    // The same pictures pass once there is sound: the output holds only the 11025 samples of
    // a.wav.
    EXPECT_EQ(KivQuickConvert(out.c_str(), (dir / "*.gif").c_str(), (dir / "a.wav").c_str(), K_AUTO, K_AUTO, K_AUTO_F),
              KIV_RESULT_OK);
    EXPECT_EQ(kiv_test::SoxSamples(out).size(), 11025U);
}

TEST_F(QuickTest, NoQuickConversionInsideAnother) {
    const std::string out = dir / "out.flc";
    KivRec* rec = KivAlloc();
    KivSetOutputFile(rec, out.c_str(), nullptr);
    KivAssignVideoSource(rec, OneFrame);
    KivAssignProgress(rec, StartsAnother);
    // The refused inner call must not disturb the outer conversion, which still succeeds and
    // writes its file.
    EXPECT_EQ(KivConvert(rec), 0);
    KivFree(rec);
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(QuickTest, NothingIsLeftAllocatedOrOpen) {
    MakeClips();
    MakeSounds();
    // Covers a complete conversion with pictures and sound as well as one that ends early for want
    // of sources, since each has its own way out.
    kiv_test::ExpectNoLeak([&] {
        EXPECT_EQ(KivQuickConvert((dir / "out.hav").c_str(), (dir / "*.gif").c_str(), (dir / "*.wav").c_str(), K_AUTO,
                                  K_AUTO, K_AUTO_F),
                  0);
        EXPECT_EQ(KivQuickConvert((dir / "out.wav").c_str(), "", "", K_AUTO, K_AUTO, K_AUTO_F), 3);
    });
}

}  // namespace
