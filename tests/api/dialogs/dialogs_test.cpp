// The dialogs through their exports, driven with real key and mouse events on the display; the
// effect is read from the files then written, by ImageMagick.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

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

std::string Magick(const std::string& format, const std::string& file) {
    const std::string command = "identify -format '" + format + "' '" + file + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    return out;
}

// Sources made by ImageMagick, a list of them, and a conversion record that writes PNG.
class OutputDlg : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kiv_test::Shell("convert -size 160x120 gradient:red-blue '" + (dir_ / "a.png") + "'"));
        ASSERT_TRUE(kiv_test::Shell("convert -size 64x64 plasma:fractal -seed 4 '" + (dir_ / "b.bmp") + "'"));
        list_ = KivListAlloc();
        KivListAdd(list_, (dir_ / "*.png;" + dir_.path() + "/*.bmp").c_str(), KIV_FILE_BY_EXTENSION, nullptr, 0);
        KivSetOutputFile(host_.rec, out_.c_str(), nullptr);
    }
    void TearDown() override { KivListFree(list_); }

    // Converts the first source with the record's settings into out_.
    void Convert() {
        const std::string source = dir_ / "a.png";
        host_.video = [&](KivRec* m, int32_t block) {
            if (block == 0) KivSrcSetFile(m, source.c_str());
        };
        ASSERT_EQ(host_.Convert(), KIV_RESULT_OK);
    }

    kiv_test::TempDir dir_;
    kiv_test::Host host_;
    KivListRec* list_ = nullptr;
    const std::string out_ = dir_ / "out.png";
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

// Without changes allowed, typing into the size does nothing and OK keeps the record.
TEST_F(OutputDlg, ChangesNotAllowedOnlyPreview) {
    UserScript user(ByTitle(kCaption), ClickAt(kWidth[0], kWidth[1]) + "xdotool type 7; xdotool key End; " +
                                           WindowShot("output_settings_locked") + "xdotool key Return");
    EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_FALSE), KIV_TRUE);
    EXPECT_TRUE(user.Finish());
    Convert();
    EXPECT_EQ(Magick("%w %h", out_), "160 120");
}

// Undo after an edit returns to the opening state; the size typed is not taken.
TEST_F(OutputDlg, UndoReturnsToTheOpeningState) {
    KivSetResolution(host_.rec, 80, 60);
    UserScript yes(ByTitle(kProgram), "xdotool key Return");
    UserScript user(ByTitle(kCaption), ClickAt(kWidth[0], kWidth[1]) +
                                           "xdotool key ctrl+a; xdotool type 100; xdotool key Tab; " +
                                           ClickAt(kUndo[0], kUndo[1]) + AfterBox(kProgram) + "xdotool key Return");
    EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_TRUE), KIV_TRUE);
    EXPECT_TRUE(yes.Finish());
    EXPECT_TRUE(user.Finish());
    Convert();
    EXPECT_EQ(Magick("%w %h", out_), "80 60");
}

TEST_F(OutputDlg, WithoutADisplayNothingChanges) {
    setenv("DISPLAY", "", 1);
    EXPECT_EQ(KivOutputDlg(host_.rec, list_, kCaption, KIV_TRUE), KIV_FALSE);
    const ApiResultRec last = kiv_test::Last();
    EXPECT_EQ(last.result, KIV_RESULT_ERROR);
    EXPECT_EQ(last.errorGroup, 4);
    EXPECT_EQ(last.errorCode, 2);
}
