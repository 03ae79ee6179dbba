#include "dialogs/dlg_avi.h"

#include <gtest/gtest.h>

#include "dialog_shot.h"
#include "formats/movie/avi_codecs.h"
#include "foundation/errors.h"
#include "platform/system_info.h"
#include "platform/video_compressors.h"
#include "user_script.h"

using namespace kiv;
using namespace kiv_test;

namespace {

const std::string kDialog = ByTitle("Select AVI Video Format");
constexpr uint32_t kDivx = MakeFourCC('D', 'I', 'V', 'X');
constexpr uint32_t kCinepak = MakeFourCC('c', 'v', 'i', 'd');
constexpr int kAuthorTab[] = {170, 20};
constexpr int kArtist[] = {250, 60};
// After a button of the dialog was pressed, Enter would press it again: OK is clicked.
const std::string kClickOK = ClickAt(306, 391);

AviAuthorTexts Texts() { return {"An artist", "", "", "", "", "", ""}; }

}  // namespace

// The codec list, a data rate and an author text, by keyboard and mouse, then Enter.
TEST(DlgAVI, AcceptTakesTheChosenCodecAndTexts) {
    AviAuthorTexts texts = Texts();
    UserScript user(kDialog, "xdotool key Down Down Down alt+d Tab ctrl+a; xdotool type 150; " +
                                 WindowShot("avi_codec") + ClickAt(kAuthorTab[0], kAuthorTab[1]) +
                                 ClickAt(kArtist[0], kArtist[1]) +
                                 "xdotool key ctrl+a; xdotool type 'Someone & @Else/Too'; " + WindowShot("avi_author") +
                                 "xdotool key Return");
    ASSERT_TRUE(DlgAVI(320, 240, 24, texts));
    EXPECT_TRUE(user.Finish());
    const AviCodecRec current = AviGetCurrentVC();
    EXPECT_EQ(current.fourCC, kDivx);
    EXPECT_EQ(current.dataRate, 150);
    EXPECT_EQ(texts[0], "Someone & @Else/Too");
    AviSetVC_(320, 240, 24);
    ASSERT_TRUE(NoError());
    EXPECT_EQ(AviGetCompressOptions().bytesPerSecond, 150 * 1024);
    EXPECT_NE(AviGetCompressOptions().flags & kAviOptionDataRate, 0u);
}

TEST(DlgAVI, CancelKeepsTheCurrentCodecAndTexts) {
    AviAuthorTexts texts = Texts();
    UserScript user(kDialog, "xdotool key Down Down; " + ClickAt(kAuthorTab[0], kAuthorTab[1]) +
                                 ClickAt(kArtist[0], kArtist[1]) + "xdotool type changed; xdotool key Escape");
    EXPECT_FALSE(DlgAVI(320, 240, 24, texts));
    EXPECT_TRUE(user.Finish());
    EXPECT_EQ(AviGetCurrentVC().fourCC, kCinepak);
    EXPECT_EQ(texts[0], "An artist");
}

// Unchecking the key frames stores 0; the quality bar moves by keyboard.
TEST(DlgAVI, KeyFramesOffAndQuality) {
    AviAuthorTexts texts = Texts();
    UserScript user(kDialog, "xdotool key alt+k alt+q Right Right Return");
    ASSERT_TRUE(DlgAVI(320, 240, 24, texts));
    EXPECT_TRUE(user.Finish());
    const AviCodecRec current = AviGetCurrentVC();
    EXPECT_EQ(current.fourCC, kCinepak);
    EXPECT_EQ(current.keyFrameRate, 0);
    EXPECT_EQ(current.quality, 77);
}

// The compressor's own box: its switch lands in the state that the writer is handed.
TEST(DlgAVI, ConfigureWritesTheCompressorsState) {
    AviAuthorTexts texts = Texts();
    UserScript configure(ByTitle("Cinepak Codec Configuration"),
                         WindowShot("avi_configure") + "xdotool key space Return");
    UserScript user(kDialog, "xdotool key alt+f; " + AfterBox("Cinepak Codec Configuration") + kClickOK);
    ASSERT_TRUE(DlgAVI(320, 240, 24, texts));
    EXPECT_TRUE(configure.Finish());
    EXPECT_TRUE(user.Finish());
    AviSetVC_(320, 240, 24);
    const auto compressor = VideoCompressor::Open(kCinepak);
    EXPECT_FALSE(compressor->Switches().at(0).on);
    ASSERT_TRUE(compressor->SetState(AviGetCompressOptions().parameters));
    EXPECT_TRUE(compressor->Switches().at(0).on);
}

// After a reload of the defaults the dialog works on the new registry: the quality set before is gone.
TEST(DlgAVI, SystemDefaultsReloadsTheRegistry) {
    AviAuthorTexts texts = Texts();
    AviCodecRec cinepak = AviGetCurrentVC();
    AviCodecRecSetQuality(cinepak, 20);
    AviSetCurrentVC(cinepak);
    UserScript yes(ByTitle(ProgramName()), WindowShot("avi_defaults") + "xdotool key shift+Tab space");
    UserScript user(kDialog, ClickAt(367, 356) + AfterBox(ProgramName()) + kClickOK);
    ASSERT_TRUE(DlgAVI(320, 240, 24, texts));
    EXPECT_TRUE(yes.Finish());
    EXPECT_TRUE(user.Finish());
    EXPECT_EQ(AviGetCurrentVC().quality, 75);
}

// An input of unknown size lists no compatible codec: the error box shows, and OK keeps the
// current codec's settings. Showing all installed codecs lists them again.
TEST(DlgAVI, NoCompatibleCodecKeepsTheSettingsUntilAllAreShown) {
    const std::string box = ProgramName();
    // The box opens as the dialog shows: it is closed first.
    const std::string closeBox = "B=$(timeout 30 xdotool search --sync --onlyvisible --name '^" + box +
                                 "$' | head -n 1); xdotool windowfocus --sync $B; xdotool key Return; " +
                                 AfterBox(box) + "sleep 0.5; ";
    AviAuthorTexts texts = Texts();
    const AviCodecRec before = AviGetCurrentVC();
    {
        UserScript user(kDialog, closeBox + "xdotool key Return");
        ASSERT_TRUE(DlgAVI(0, 0, 0, texts));
        EXPECT_TRUE(user.Finish());
    }
    const AviCodecRec current = AviGetCurrentVC();
    EXPECT_EQ(current.fourCC, kCinepak);
    EXPECT_EQ(current.quality, before.quality);
    EXPECT_EQ(current.keyFrameRate, before.keyFrameRate);

    UserScript user(kDialog, closeBox + "click_menu 260 54; xdotool key Down Down Return; sleep 0.3; " +
                                 "xdotool key alt+c Down; sleep 0.3; " + WindowShot("avi_all_codecs") +
                                 "xdotool key Return");
    ASSERT_TRUE(DlgAVI(0, 0, 0, texts));
    EXPECT_TRUE(user.Finish());
    EXPECT_EQ(AviGetCurrentVC().fourCC, MakeFourCC('M', 'S', 'V', 'C'));
}

TEST(DlgAVI, AboutBox) {
    AviAuthorTexts texts = Texts();
    UserScript about(ByTitle("About Cinepak"), WindowShot("avi_about") + "xdotool key Return");
    UserScript user(kDialog, "xdotool key alt+a; " + AfterBox("About Cinepak") + "xdotool key Escape");
    EXPECT_FALSE(DlgAVI(320, 240, 24, texts));
    EXPECT_TRUE(about.Finish());
    EXPECT_TRUE(user.Finish());
}

TEST(DlgAVI, WithoutADisplayFailsWithNothingChanged) {
    setenv("DISPLAY", "", 1);
    AviAuthorTexts texts = Texts();
    MonProtectNext();
    EXPECT_FALSE(AviSelectVC(320, 240, 24, texts));
    EXPECT_EQ(GetErrorGroup(), 4);
    EXPECT_EQ(GetErrorCode(), 2);
    EXPECT_EQ(texts[0], "An artist");
    EXPECT_EQ(AviGetCurrentVC().fourCC, kCinepak);
}
