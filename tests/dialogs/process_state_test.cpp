// A dialog leaves the process that outlives it as it found it: the environment, the toolkit's
// scheme, colours, text size and current font, the display's visual and the toolkit's own message
// box. Each dialog runs with its nested boxes opened and closed by real key and mouse events.
#include <gtest/gtest.h>
// After the test framework's headers: X11 defines None.
#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialog_shot.h"
#include "dialogs/avi_codec_boxes.h"
#include "dialogs/control_helpers.h"
#include "dialogs/dlg_avi.h"
#include "dialogs/ff_dlg.h"
#include "formats/ff_basic.h"
#include "formats/movie/avi_codecs.h"
#include "foundation/errors.h"
#include "platform/message_box.h"
#include "platform/system_info.h"
#include "user_script.h"

extern char** environ;

namespace {

using namespace kiv;
using namespace kiv_test;

std::string ProcessState() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    std::sort(entries.begin(), entries.end());
    std::string state;
    for (const std::string& entry : entries) state += entry + "\n";
    state += "scheme " + std::string(Fl::scheme() != nullptr ? Fl::scheme() : "(none)") + "\n";
    state += "text size " + std::to_string(FL_NORMAL_SIZE) + ", font " + std::to_string(fl_font()) + " " +
             std::to_string(fl_size()) + "\n";
    for (int i = 0; i < 256; ++i) state += std::to_string(Fl::get_color(static_cast<Fl_Color>(i))) + " ";
    state += "\nvisual " + std::to_string(fl_visual->visualid) + ", colour map " + std::to_string(fl_colormap) + "\n";
    const Fl_Widget& sign = *fl_message_icon();
    state += "message box: " + std::string(fl_close) + ", sign " + std::to_string(sign.box()) + " " +
             std::to_string(sign.color()) + " " + std::to_string(sign.labelcolor()) + " " +
             std::to_string(sign.labelfont()) + "\n";
    return state;
}

constexpr int kSystemDefaults[] = {367, 356};

struct Dialog {
    const char* name;
    std::vector<std::pair<std::string, std::string>> boxes;  // title and actions of each box
    std::function<void()> run;
};

std::vector<Dialog> Dialogs() {
    const std::string program = ProgramName();
    const std::string avi = "Select AVI Video Format";
    const std::string configure = "Cinepak Codec Configuration";
    return {
        {"question", {{program, "xdotool key Escape"}}, [] { YesNo("Go on?", 1); }},
        {"error box", {{program, "xdotool key Escape"}}, [] { ErrorBox("It failed."); }},
        {"choice",
         {{"TIFF Compression", "xdotool key Escape"}},
         [] {
             int32_t value = 5;
             FFDlgTIF(value);
         }},
        {"number",
         {{"JPEG Quality", "xdotool key Escape"}},
         [] {
             int32_t value = 5;
             FFDlgJPG(value);
         }},
        {"HAV",
         {{"HAV Settings", "xdotool key Escape"}},
         [] {
             int32_t method = 1;
             int32_t keyFrames = 25;
             FFDlgHAV(method, keyFrames);
         }},
        {"MPEG",
         {{"MPEG Compression", "click_menu 64 177; xdotool key Escape; sleep 0.3; xdotool key Escape"}},
         [] {
             int32_t type = 0, rate = 1700, maxRate = 0, minRate = 0, aspect = 1;
             bool constant = false, quality = false;
             FFDlgMPG(type, rate, maxRate, minRate, constant, quality, aspect);
         }},
        {"MPEG audio",
         {{"MPEG Audio Bit Rate", "xdotool key Escape"}},
         [] {
             int32_t rate = 224;
             FFDlgMPA(rate, 32, 384);
         }},
        {"AVI with its error box",
         // Before any other AVI dialog, which lists codecs for its size. The box opens while the
         // dialog shows: it is closed first.
         {{avi, "B=$(timeout 30 xdotool search --sync --onlyvisible --name '^" + program +
                    "$' | head -n 1); xdotool windowfocus --sync $B; xdotool key Escape; " + AfterBox(program) +
                    "xdotool key Escape"}},
         [] {
             AviAuthorTexts texts;
             DlgAVI(0, 0, 0, texts);
         }},
        {"AVI with its boxes",
         {{configure, "xdotool key Escape"},
          {"About Cinepak", "xdotool key Escape"},
          {program, "xdotool key Escape"},
          {avi, "xdotool key alt+f; " + AfterBox(configure) + "xdotool key alt+a; " + AfterBox("About Cinepak") +
                    ClickAt(kSystemDefaults[0], kSystemDefaults[1]) + AfterBox(program) + "xdotool key Escape"}},
         [] {
             AviAuthorTexts texts;
             DlgAVI(320, 240, 24, texts);
         }},
        {"configuration",
         {{configure, "xdotool key Escape"}},
         [] {
             AviCodecRec codec;
             AviCodecRecInit(codec, FFMakeFourCC('c', 'v', 'i', 'd'));
             AviCodecConfigure(codec);
         }},
        {"about", {{"About Cinepak", "xdotool key Escape"}}, [] { AviCodecAbout(FFMakeFourCC('c', 'v', 'i', 'd')); }},
    };
}

void ExpectEveryDialogLeavesTheProcess() {
    for (const Dialog& dialog : Dialogs()) {
        const std::string before = ProcessState();
        {
            std::vector<std::unique_ptr<UserScript>> users;
            for (const auto& [title, actions] : dialog.boxes)
                users.push_back(std::make_unique<UserScript>(ByTitle(title), actions));
            dialog.run();
            for (const auto& user : users) EXPECT_TRUE(user->Finish()) << dialog.name;
        }
        EXPECT_EQ(ProcessState(), before) << dialog.name;
    }
}

TEST(DialogLook, AnInnerLookKeepsTheOuterOne) {
    ASSERT_TRUE(OpenDisplay());
    {
        const DialogLook outer;
        {
            const DialogLook inner;
            EXPECT_STREQ(Fl::scheme(), "gtk+");
        }
        EXPECT_STREQ(Fl::scheme(), "gtk+");
        EXPECT_EQ(FL_NORMAL_SIZE, 12);
    }
    EXPECT_EQ(Fl::scheme(), nullptr);
    EXPECT_EQ(std::getenv("FLTK_SCHEME"), nullptr);
}

// A host that never chose a scheme: none is set after any dialog, and no variable is left.
TEST(Dialogs, LeaveAHostWithoutASchemeAsTheyFoundIt) {
    ASSERT_TRUE(OpenDisplay());
    ExpectEveryDialogLeavesTheProcess();
}

// A host with a look of its own, set through the toolkit.
TEST(Dialogs, LeaveAHostsOwnSchemeAsTheyFoundIt) {
    ASSERT_TRUE(OpenDisplay());
    Fl::scheme("plastic");
    FL_NORMAL_SIZE = 16;
    fl_font(FL_TIMES, 20);
    ExpectEveryDialogLeavesTheProcess();
}

// A host whose environment names a scheme that the toolkit was never asked to load.
TEST(Dialogs, LeaveAHostsSchemeVariableAsTheyFoundIt) {
    ASSERT_TRUE(OpenDisplay());
    setenv("FLTK_SCHEME", "gleam", 1);
    const char* entry = std::getenv("FLTK_SCHEME");
    ExpectEveryDialogLeavesTheProcess();
    EXPECT_EQ(std::getenv("FLTK_SCHEME"), entry);  // the host's own string
}

}  // namespace
