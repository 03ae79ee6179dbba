// The dialogs through their exports, driven with real key and mouse events on the display; the
// effect is read from the files then written, by ImageMagick.
#include <gtest/gtest.h>
#include <unistd.h>
// After the test framework's headers: X11 defines None.
#include <FL/Fl.H>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/api_util.h"
#include "api/convert_host.h"
#include "dialogs/dialog_shot.h"
#include "dialogs/user_script.h"
#include "kiv.h"

using kiv_test::AfterBox;
using kiv_test::ByTitle;
using kiv_test::ClickAt;
using kiv_test::UserScript;
using kiv_test::WindowShot;

namespace {

// The title of the library's question boxes: the host program's name.
const std::string kProgram = program_invocation_short_name;
constexpr const char* kCaption = "Output Settings";
// Points of the output settings dialog, in its client area.
constexpr int kWidth[] = {444, 164};
constexpr int kHeavy[] = {380, 265};
constexpr int kUndo[] = {386, 303};
// After a button of the dialog was pressed, Enter would press it again: OK is clicked.
const std::string kClickOK = ClickAt(488, 303);

std::string Magick(const std::string& format, const std::string& file) {
    return kiv_test::Run("identify -format '" + format + "' '" + file + "'");
}

// A dialog export that found no display: false, with (4, 2) in the last-error record.
void ExpectNoDisplayError() {
    const ApiResultRec last = kiv_test::Last();
    EXPECT_EQ(last.result, KIV_RESULT_ERROR);
    EXPECT_EQ(last.errorGroup, 4);
    EXPECT_EQ(last.errorCode, 2);
}

// Sources made by ImageMagick, a list of them, and a conversion record that writes PNG, all in a
// scratch folder that is the working folder, so that the dialog shows short names.
class OutputDlg : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
        ASSERT_TRUE(kiv_test::Shell("convert -size 160x120 gradient:red-blue a.png"));
        ASSERT_TRUE(kiv_test::Shell("convert -size 64x64 plasma:fractal -seed 4 b.bmp"));
        list_ = KivListAlloc();
        KivListAdd(list_, "*.png;*.bmp", KIV_FILE_BY_EXTENSION, nullptr, 0);
        KivSetOutputFile(host_.rec, out_.c_str(), nullptr);
    }
    void TearDown() override {
        KivListFree(list_);
        EXPECT_EQ(::chdir(saved_.c_str()), 0);
    }

    // Converts the first source with the record's settings into out_.
    void Convert() {
        host_.video = [&](KivRec* m, int32_t block) {
            if (block == 0) KivSrcSetFile(m, "a.png");
        };
        ASSERT_EQ(host_.Convert(), KIV_RESULT_OK);
    }

    const std::string saved_ = std::filesystem::current_path().string();
    kiv_test::TempDir dir_;
    kiv_test::Host host_;
    KivListRec* list_ = nullptr;
    const std::string out_ = "out.png";
};

}  // namespace

// PNG colour type 3 is a palette, 2 red, green and blue.

// Width and height typed, 8 bits picked from the list and heavy dithering clicked, then Enter.
TEST_F(OutputDlg, AcceptedSettingsShapeTheFileWritten) {
    UserScript user(ByTitle(kCaption),
                    ClickAt(kWidth[0], kWidth[1]) +
                        "xdotool key ctrl+a; xdotool type 100; xdotool key Tab ctrl+a; "
                        "xdotool type 50; xdotool key Tab space Down Return; " +
                        ClickAt(kHeavy[0], kHeavy[1]) + WindowShot("output-settings") + "xdotool key Return",
                    "output_settings_open");
    EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_TRUE), KIV_TRUE);
    EXPECT_TRUE(user.Finish());
    Convert();
    EXPECT_EQ(Magick("%w %h %[png:IHDR.color-type-orig]", out_), "100 50 3");
}

TEST_F(OutputDlg, CancelLeavesTheRecord) {
    UserScript user(ByTitle(kCaption), ClickAt(kWidth[0], kWidth[1]) +
                                           "xdotool key ctrl+a; xdotool type 100; xdotool key Tab; "
                                           "xdotool key Escape");
    EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_TRUE), KIV_FALSE);
    EXPECT_TRUE(user.Finish());
    Convert();
    EXPECT_EQ(Magick("%w %h %[png:IHDR.color-type-orig]", out_), "160 120 2");
}

// Without changes allowed, typing into the size, clicking a dithering button and the codec
// button's shortcut do nothing, also for 8-bit output: the file is the one written without the
// dialog.
TEST_F(OutputDlg, ChangesNotAllowedOnlyPreview) {
    KivSetBpp(host_.rec, 8);
    Convert();
    ASSERT_EQ(::rename(out_.c_str(), "before.png"), 0);
    UserScript user(ByTitle(kCaption), ClickAt(kWidth[0], kWidth[1]) + "xdotool type 7; " +
                                           ClickAt(kHeavy[0], kHeavy[1]) + "xdotool key alt+c End; " +
                                           WindowShot("output_settings_locked") + "xdotool key Return");
    EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_FALSE), KIV_TRUE);
    EXPECT_TRUE(user.Finish());
    Convert();
    EXPECT_EQ(Magick("%w %h %[png:IHDR.color-type-orig]", out_), "160 120 3");
    EXPECT_TRUE(kiv_test::Shell("cmp before.png " + out_));
}

// Undo after an edit returns to the opening state; the size typed is not taken.
TEST_F(OutputDlg, UndoReturnsToTheOpeningState) {
    KivSetResolution(host_.rec, 80, 60);
    UserScript yes(ByTitle(kProgram), "xdotool key Return");
    UserScript user(ByTitle(kCaption), ClickAt(kWidth[0], kWidth[1]) +
                                           "xdotool key ctrl+a; xdotool type 100; xdotool key Tab; " +
                                           ClickAt(kUndo[0], kUndo[1]) + AfterBox(kProgram) + kClickOK);
    EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_TRUE), KIV_TRUE);
    EXPECT_TRUE(yes.Finish());
    EXPECT_TRUE(user.Finish());
    Convert();
    EXPECT_EQ(Magick("%w %h", out_), "80 60");
}

TEST_F(OutputDlg, WithoutADisplayNothingChanges) {
    setenv("DISPLAY", "", 1);
    EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_TRUE), KIV_FALSE);
    ExpectNoDisplayError();
    Convert();
    EXPECT_EQ(Magick("%w %h", out_), "160 120");
}

// The codec button opens the format's own dialog: the JPEG quality set there is the file's.
TEST_F(OutputDlg, CodecButtonEditsTheFormatsSettings) {
    const std::string jpeg = "out.jpg";
    KivSetOutputFile(host_.rec, jpeg.c_str(), nullptr);
    UserScript quality(ByTitle("JPEG Quality"), WindowShot("jpeg_from_output") + "xdotool key End Return");
    UserScript user(ByTitle(kCaption), "xdotool key alt+c; " + AfterBox("JPEG Quality") + kClickOK);
    EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_TRUE), KIV_TRUE);
    EXPECT_TRUE(quality.Finish());
    EXPECT_TRUE(user.Finish());
    Convert();
    EXPECT_EQ(Magick("%Q", jpeg), "100");
}

// The form is translated before it shows: its caption and texts with "/" and "&" as written.
TEST_F(OutputDlg, TheShownFormIsTranslated) {
    KivLocaleSet(kCaption, "Ausgabe");
    KivLocaleSet("Resolution and Color Depth", "Aufl\xC3\xB6sung / Farbtiefe @");
    KivLocaleSet("24-bit  (16M colors)", "24 Bit / 16M Farben");
    UserScript user(ByTitle("Ausgabe"), WindowShot("output_settings_translated") + "xdotool key Escape");
    EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_TRUE), KIV_FALSE);
    EXPECT_TRUE(user.Finish());
    KivLocaleClear();
}

// Enter presses the button with the focus: Cancel after a typed width cancels, the codec
// button opens the format's dialog; only in the edit does Enter take OK.
TEST_F(OutputDlg, EnterPressesTheFocusedButton) {
    {
        UserScript user(ByTitle(kCaption), ClickAt(kWidth[0], kWidth[1]) +
                                               "xdotool key ctrl+a; xdotool type 100; "
                                               "xdotool key Tab Tab Tab Tab Return");
        EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_TRUE), KIV_FALSE);
        EXPECT_TRUE(user.Finish());
    }
    const std::string jpeg = "out.jpg";
    KivSetOutputFile(host_.rec, jpeg.c_str(), nullptr);
    {
        UserScript quality(ByTitle("JPEG Quality"), "xdotool key End Return");
        UserScript user(ByTitle(kCaption), ClickAt(kWidth[0] + 2, kWidth[1]) + "xdotool key shift+Tab Return; " +
                                               AfterBox("JPEG Quality") + kClickOK);
        EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_TRUE), KIV_TRUE);
        EXPECT_TRUE(quality.Finish());
        EXPECT_TRUE(user.Finish());
    }
    UserScript user(ByTitle(kCaption),
                    ClickAt(kWidth[0], kWidth[1]) + "xdotool key ctrl+a; xdotool type 100; xdotool key Return");
    EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_TRUE), KIV_TRUE);
    EXPECT_TRUE(user.Finish());
    Convert();
    EXPECT_EQ(Magick("%w %Q", jpeg), "100 100");
}

// The caption titles the window as written.
TEST_F(OutputDlg, TheCaptionIsTheTitleAsWritten) {
    const std::string file = dir_ / "title.txt";
    UserScript user("--name '^Clip'", "xdotool getwindowname $W > '" + file + "'; xdotool key Escape");
    EXPECT_EQ(KivOutputDlg(host_.rec, list_, "Clip @ 50% & more", KIV_TRUE), KIV_FALSE);
    EXPECT_TRUE(user.Finish());
    std::ifstream title(file);
    std::string line;
    std::getline(title, line);
    EXPECT_EQ(line, "Clip @ 50% & more");
}

// The dialog and the boxes it opens leave the host's environment and the toolkit's scheme as
// they were, here a host of the toolkit with a scheme of its own.
TEST_F(OutputDlg, TheHostsEnvironmentAndSchemeStay) {
    const auto state = [] {
        std::vector<std::string> entries;
        for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
        std::sort(entries.begin(), entries.end());
        std::string text = Fl::scheme() != nullptr ? Fl::scheme() : "(none)";
        for (const std::string& entry : entries) text += "\n" + entry;
        return text;
    };
    Fl::scheme("plastic");
    KivSetOutputFile(host_.rec, "out.jpg", nullptr);
    const std::string before = state();
    UserScript quality(ByTitle("JPEG Quality"), "xdotool key Escape");
    UserScript question(ByTitle(kProgram), "xdotool key Escape");
    UserScript user(ByTitle(kCaption), "xdotool key alt+c; " + AfterBox("JPEG Quality") + ClickAt(kUndo[0], kUndo[1]) +
                                           AfterBox(kProgram) + "xdotool key Escape");
    EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_TRUE), KIV_FALSE);
    EXPECT_TRUE(quality.Finish());
    EXPECT_TRUE(question.Finish());
    EXPECT_TRUE(user.Finish());
    EXPECT_EQ(state(), before);
}

// A file of the list that cannot be read: the dialog goes on, and nothing stays open. Everything
// of the library is made in the child that reports what was left.
TEST(OutputDlgAlone, AnUnreadablePreviewLeavesNothingOpen) {
    kiv_test::TempDir dir;
    ASSERT_TRUE(kiv_test::Shell("convert -size 160x120 gradient:red-blue '" + (dir / "a.png") + "'"));
    std::ofstream(dir / "z.png") << "not a picture";
    kiv_test::ExpectNoLeak([&] {
        KivRec* rec = KivAlloc();
        KivListRec* list = KivListAlloc();
        KivListAdd(list, (dir / "*.png").c_str(), KIV_FILE_BY_EXTENSION, nullptr, 0);
        EXPECT_EQ(KivListGetFileCount(list), 2);
        UserScript user(ByTitle(kCaption), ClickAt(20, 274) + "xdotool key End; " +
                                               WindowShot("output_settings_unreadable") + "xdotool key Home Return");
        EXPECT_EQ(KivOutputDlg(rec, list, kCaption, KIV_TRUE), KIV_TRUE);
        EXPECT_TRUE(user.Finish());
        KivListFree(list);
        KivFree(rec);
    });
}

TEST(CodecDlg, JpegQualityReachesTheFile) {
    kiv_test::TempDir dir;
    kiv_test::Host host;
    const std::string source = dir / "a.png";
    const std::string jpeg = dir / "out.jpg";
    ASSERT_TRUE(kiv_test::Shell("convert -size 64x48 plasma:fractal '" + source + "'"));
    KivSetOutputFile(host.rec, jpeg.c_str(), nullptr);
    UserScript user(ByTitle("JPEG Quality"), WindowShot("jpeg") + "xdotool key Home Return");
    EXPECT_EQ(KivCodecDlg(host.rec, KIV_FORMAT_JPEG, 64, 48, 24), KIV_TRUE);
    EXPECT_TRUE(user.Finish());
    host.video = [&](KivRec* m, int32_t block) {
        if (block == 0) KivSrcSetFile(m, source.c_str());
    };
    ASSERT_EQ(host.Convert(), KIV_RESULT_OK);
    EXPECT_LE(std::stoi(Magick("%Q", jpeg)), 5);
}

TEST(CodecDlg, AviChoiceAcceptedAndCancelled) {
    kiv_test::Host host;
    UserScript accept(ByTitle("Select AVI Video Format"), "xdotool key End Return");
    EXPECT_EQ(KivCodecDlg(host.rec, KIV_FORMAT_AVI, 320, 240, 24), KIV_TRUE);
    EXPECT_TRUE(accept.Finish());
    UserScript cancel(ByTitle("Select AVI Video Format"), "xdotool key Escape");
    EXPECT_EQ(KivCodecDlg(host.rec, KIV_FORMAT_AVI, 320, 240, 24), KIV_FALSE);
    EXPECT_TRUE(cancel.Finish());
}

TEST(CodecDlg, WavHasNoDialog) {
    kiv_test::Host host;
    EXPECT_EQ(KivCodecDlg(host.rec, KIV_FORMAT_WAV, 0, 0, 0), KIV_TRUE);
}

// Before any dialog has opened the display: every format with a dialog fails with (4, 2) and
// shows no box, not even on standard error; a format without options has nothing to show.
TEST(CodecDlg, WithoutADisplay) {
    setenv("DISPLAY", "", 1);
    kiv_test::Host host;
    for (const int32_t format :
         {KIV_FORMAT_JPEG, KIV_FORMAT_AVI, KIV_FORMAT_HAV, KIV_FORMAT_TIFF, KIV_FORMAT_MPEG_AUDIO}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(KivCodecDlg(host.rec, format, 320, 240, 24), KIV_FALSE) << format;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << format;
        ExpectNoDisplayError();
    }
    EXPECT_EQ(KivCodecDlg(host.rec, KIV_FORMAT_WAV, 0, 0, 0), KIV_TRUE);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
}

// The chosen codec's own box; Cinepak, the default codec, has one. Enter accepts, Escape cancels.
TEST(AviCodecConfigureDlg, AcceptedAndCancelled) {
    struct Case {
        const char* key;
        KivBool result;
    };
    for (const Case& c : {Case{"Return", KIV_TRUE}, Case{"Escape", KIV_FALSE}}) {
        kiv_test::Host host;
        KivSetOutputFile(host.rec, "out.avi", nullptr);
        UserScript user(ByTitle("Cinepak Codec Configuration"), std::string("xdotool key space ") + c.key);
        EXPECT_EQ(KivAviCodecConfigureDlg(host.rec), c.result) << c.key;
        EXPECT_TRUE(user.Finish());
    }
}

// Before any dialog has opened the display, so that the process has no connection to one.
TEST(AviCodecConfigureDlg, WithoutADisplay) {
    setenv("DISPLAY", "", 1);
    kiv_test::Host host;
    KivSetOutputFile(host.rec, "out.avi", nullptr);
    EXPECT_EQ(KivAviCodecConfigureDlg(host.rec), KIV_FALSE);
    ExpectNoDisplayError();
}
