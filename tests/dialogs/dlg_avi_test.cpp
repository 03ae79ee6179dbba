#include "dialogs/dlg_avi.h"

#include <gtest/gtest.h>

#include "formats/movie/avi_codecs.h"
#include "foundation/errors.h"
#include "platform/video_compressors.h"
#include "x_driver.h"

using namespace kiv;
using namespace kiv_test;

namespace {

constexpr const char* kCaption = "Select AVI Video Format";
constexpr uint32_t kDivx = MakeFourCC('D', 'I', 'V', 'X');
constexpr uint32_t kCinepak = MakeFourCC('c', 'v', 'i', 'd');

class DlgAVITest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!UseTestDisplay()) GTEST_SKIP() << "no test display";
    }
    AviAuthorTexts texts_{"An artist", "", "", "", "", "", ""};
};

}  // namespace

// The codec list, a data rate and an author text, all by keyboard and mouse, then OK.
TEST_F(DlgAVITest, AcceptTakesTheChosenCodecAndTexts) {
    XScript script([] {
        XWindow w(kCaption);
        w.Key("Down Down Down");  // the list has the focus: the fourth codec, MPEG-4
        w.Key("alt+d");
        w.Click(210, 334);
        w.Key("ctrl+a");
        w.Type("150");
        w.Shot("/tmp/dlg_avi_codec.png");
        w.Click(170, 21);  // the page of author texts
        w.Click(250, 61);
        w.Key("ctrl+a");
        w.Type("Someone & @Else/Too");
        w.Shot("/tmp/dlg_avi_author.png");
        w.Key("Return");
    });
    ASSERT_TRUE(DlgAVI(320, 240, 24, texts_));
    const AviCodecRec current = AviGetCurrentVC();
    EXPECT_EQ(current.fourCC, kDivx);
    EXPECT_EQ(current.dataRate, 150);
    EXPECT_EQ(texts_[0], "Someone & @Else/Too");
    AviSetVC_(320, 240, 24);
    ASSERT_TRUE(NoError());
    EXPECT_EQ(AviGetCompressOptions().bytesPerSecond, 150 * 1024);
    EXPECT_NE(AviGetCompressOptions().flags & kAviOptionDataRate, 0u);
}

TEST_F(DlgAVITest, CancelKeepsTheCurrentCodecAndTexts) {
    const AviCodecRec before = AviGetCurrentVC();
    XScript script([] {
        XWindow w(kCaption);
        w.Key("Down Down");
        w.Click(170, 21);
        w.Click(250, 61);
        w.Type("changed");
        w.Key("Escape");
    });
    EXPECT_FALSE(DlgAVI(320, 240, 24, texts_));
    EXPECT_EQ(AviGetCurrentVC().fourCC, before.fourCC);
    EXPECT_EQ(texts_[0], "An artist");
}

// Unchecking the key frames stores 0; the quality bar moves by keyboard.
TEST_F(DlgAVITest, KeyFramesOffAndQuality) {
    XScript script([] {
        XWindow w(kCaption);
        w.Key("alt+k");
        w.Key("alt+q Right Right");
        w.Key("Return");
    });
    ASSERT_TRUE(DlgAVI(320, 240, 24, texts_));
    const AviCodecRec current = AviGetCurrentVC();
    EXPECT_EQ(current.fourCC, kCinepak);
    EXPECT_EQ(current.keyFrameRate, 0);
    EXPECT_EQ(current.quality, 77);
}

TEST(DlgAVI, WithoutADisplayFailsWithNothingChanged) {
    setenv("DISPLAY", "", 1);
    AviAuthorTexts texts{"kept", "", "", "", "", "", ""};
    const uint32_t before = AviGetCurrentVC().fourCC;
    MonProtectNext();
    EXPECT_FALSE(AviSelectVC(320, 240, 24, texts));
    EXPECT_EQ(GetErrorGroup(), 4);
    EXPECT_EQ(GetErrorCode(), 2);
    EXPECT_EQ(texts[0], "kept");
    EXPECT_EQ(AviGetCurrentVC().fourCC, before);
}
