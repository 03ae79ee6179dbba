/*
 * Exercises the parts that dialogs are built from: sliders, cloned scroll and track bars, popups,
 * edits, enabling, form sizes, message boxes and translation. Some tests call the helpers directly
 * on widgets in a group. Others start a UserScript, enter a modal call that the script's mouse and
 * key events end, then check Finish and the state left behind. The script has to exist before the
 * modal call, which blocks. The translation table and the DISPLAY variable are shared by the whole
 * process.
 */
#include <gtest/gtest.h>
// The toolkit's headers after the test framework's: X11 defines None.
#include <FL/Fl.H>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "dialogs/control_helpers.h"
#include "dialogs/controls.h"
#include "dialogs/form_basic.h"
#include "dialogs/popup.h"
#include "dialogs/slider.h"
#include "dialogs/translate.h"
#include "foundation/errors.h"
#include "foundation/translator.h"
#include "kiv.h"
#include "platform/message_box.h"
#include "platform/system_info.h"
#include "user_script.h"

namespace {

using namespace kiv;
using kiv_test::UserScript;

// A form with a slider from 0 to 1 in hundredths, an edit that shows it and an OK button.
class SliderForm : public TFormBasic {
public:
    // The slider is joined to its bar and edit after Loaded, and the range is set last, since
    // Slider_Prepare works on the controls that Slider_Init attached.
    SliderForm() : TFormBasic(300, 110, "Slider Test") {
        auto* bar = new TScrollBar(10, 10, 280, 18);
        // Slider_OnChange runs first, because it updates the changed flag that is recorded here.
        bar->OnChange = [this] {
            Slider_OnChange(slider);
            changes.push_back(slider.changed);
        };
        edit = new TEdit(10, 40, 80, 24);
        ok = new TButton(210, 76, 80, 26, "OK", ModalResult::OK);
        ok->SetDefault(true);
        Loaded();
        Slider_Init(slider, bar, edit);
        // Two decimals, range 0 to 1, step 0.01, page 0.1. That makes 1 / 0.01 = 100 positions and
        // a page of 0.1 / 0.01 = 10.
        Slider_Prepare(slider, 2, 0, 1, 0.01, 0.1);
    }
    // Runs before the base class destructor, while the form's widgets still exist.
    ~SliderForm() override { Slider_Done(slider); }

    QSlider slider;
    TEdit* edit = nullptr;
    TButton* ok = nullptr;
    // One entry for each OnChange call, in order: false during a drag, true for a finished change.
    std::vector<bool> changes;
};

TEST(Slider, PositionsFollowTheStepAndThePage) {
    // Declared before the form, so it is destroyed after it.
    const DialogSession session;
    SliderForm form;
    EXPECT_EQ(form.slider.steps, 100);
    EXPECT_EQ(form.slider.scrollBar->Max(), 100);
    EXPECT_EQ(form.slider.scrollBar->LargeChange(), 10);
    // The edit merely displays the slider's value: it refuses typing and keyboard focus.
    EXPECT_NE(form.edit->readonly(), 0);
    EXPECT_FALSE(form.edit->visible_focus());
    // 29 steps of 0.01 above 0 give 0.29. The comparison allows for rounding, as 0.01 has no exact
    // binary form.
    form.slider.scrollBar->SetPosition(29);
    EXPECT_DOUBLE_EQ(Slider_GetFloat(form.slider), 0.29);
    EXPECT_STREQ(form.edit->value(), "0.29");
    // A value above the maximum is limited to it: 7.5 becomes 1, at position 100.
    Slider_SetValue(form.slider, 7.5);
    EXPECT_EQ(form.slider.scrollBar->Position(), 100);
    EXPECT_STREQ(form.edit->value(), "1.00");
    // From 5 to 5 there is nothing to move, so the bar is disabled, yet both its increments stay
    // at least 1.
    Slider_Prepare(form.slider, 0, 5, 5, 1, 1);
    EXPECT_FALSE(form.slider.scrollBar->active());
    EXPECT_EQ(form.slider.scrollBar->SmallChange(), 1);
    EXPECT_EQ(form.slider.scrollBar->LargeChange(), 1);
}

TEST(Slider, DraggingReportsTheReleaseOnce) {
    const DialogSession session;
    SliderForm form;
    // Drags the knob from the left end to about the middle, then presses Enter.
    UserScript user(kiv_test::ByTitle("Slider Test"),
                    "xdotool mousemove --window $W 30 19 mousedown 1; sleep 0.1; "
                    "for x in 80 120 150; do xdotool mousemove --window $W $x 19; sleep 0.1; done; "
                    "xdotool mouseup 1; sleep 0.2; xdotool key Return",
                    "slider");
    EXPECT_EQ(form.ShowModal(), ModalResult::OK);
    ASSERT_TRUE(user.Finish());
    // At least two moves of the knob and the release.
    ASSERT_GE(form.changes.size(), 3U);
    EXPECT_TRUE(form.changes.back());
    for (size_t i = 0; i + 1 < form.changes.size(); ++i) EXPECT_FALSE(form.changes[i]) << i;
    // The bounds are wide because the exact value depends on the knob's size. The pointer stops at
    // x = 150 on a bar from 10 to 290, which is (150 - 10) / 280 = 0.5.
    EXPECT_GT(Slider_GetFloat(form.slider), 0.2);
    EXPECT_LT(Slider_GetFloat(form.slider), 0.8);
}

TEST(ScrollBar, TheCloneTakesThePlaceOfTheOriginal) {
    // Widgets created between a group's constructor and its end() become its children, and the
    // group deletes them.
    Fl_Group group(0, 0, 200, 100);
    new TButton(0, 0, 50, 20, "First");
    auto* bar = new TScrollBar(10, 30, 150, 16);
    new TButton(0, 60, 50, 20, "Last");
    group.end();
    int calls = 0;
    bar->OnChange = [&] { ++calls; };
    QScrollbar2* clone = CloneScrollBar2(bar, true);
    ASSERT_NE(clone, nullptr);
    // The original leaves the group and the clone takes index 1 between the two buttons, so the
    // Tab order stays as it was.
    EXPECT_EQ(group.children(), 3);
    EXPECT_EQ(group.find(clone), 1);
    EXPECT_EQ(clone->x(), 10);
    EXPECT_EQ(clone->w(), 150);
    // Outside a drag released is true, so a change made by code or by a key counts as finished.
    EXPECT_TRUE(clone->released);
    // The handler was set on the original; the call shows that the clone took it over.
    clone->SetPosition(5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(CloneScrollBar2(nullptr, true), nullptr);
}

TEST(TrackBar, TheCloneKeepsTheTicksAndTheEvent) {
    Fl_Group group(0, 0, 200, 100);
    auto* bar = new TTrackBar(10, 30, 150, 30);
    group.end();
    bar->tickStyle = TickStyle::Auto;
    bar->tickMarks = TickMarks::Both;
    bar->frequency = 5;
    bar->SetRange(0, 50);
    int calls = 0;
    bar->OnChange = [&] { ++calls; };
    QTrackBar2* clone = CloneTrackBar2(bar, true);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(group.children(), 1);
    EXPECT_EQ(clone->tickStyle, TickStyle::Auto);
    EXPECT_EQ(clone->tickMarks, TickMarks::Both);
    EXPECT_EQ(clone->frequency, 5);
    EXPECT_EQ(clone->Max(), 10);  // the range is not copied
    // Within the clone's own range of 0 to 10, so the position really changes and the event fires.
    clone->SetPosition(3);
    EXPECT_EQ(calls, 1);
}

// A form with a track bar from 0 to 50 with tick marks on both sides, and an OK button.
class TrackBarForm : public TFormBasic {
public:
    TrackBarForm() : TFormBasic(300, 110, "Track Bar Test") {
        auto* original = new TTrackBar(10, 10, 280, 40);
        original->tickStyle = TickStyle::Auto;
        original->tickMarks = TickMarks::Both;
        original->frequency = 5;
        // Set on the original but run by the clone, whose released flag it reads. It must not fire
        // before bar is assigned below.
        original->OnChange = [this] { changes.push_back(bar->released); };
        auto* ok = new TButton(210, 76, 80, 26, "OK", ModalResult::OK);
        ok->SetDefault(true);
        Loaded();
        bar = CloneTrackBar2(original, true);
        // Set on the clone, as cloning does not carry the range over.
        bar->SetRange(0, 50);
        bar->pageSize = 3;
    }

    QTrackBar2* bar = nullptr;
    std::vector<bool> changes;
};

// Dragging fires OnChange with released false, and once more with released true when the button
// comes up; Page Down then moves by the page size.
TEST(TrackBar, DraggingReportsTheReleaseAndPagesMoveByThePageSize) {
    const DialogSession session;
    TrackBarForm form;
    UserScript user(kiv_test::ByTitle("Track Bar Test"),
                    "xdotool mousemove --window $W 22 30 mousedown 1; sleep 0.1; "
                    "for x in 80 120 150; do xdotool mousemove --window $W $x 30; sleep 0.1; done; "
                    "xdotool mouseup 1; sleep 0.2; xdotool key Next; sleep 0.1; xdotool key Return",
                    "track_bar");
    EXPECT_EQ(form.ShowModal(), ModalResult::OK);
    ASSERT_TRUE(user.Finish());
    // At least two moves, the release and the page key.
    ASSERT_GE(form.changes.size(), 4U);
    EXPECT_FALSE(form.changes.front()) << "while dragging";
    EXPECT_TRUE(form.changes.back()) << "the page key";
    const size_t releases = std::count(form.changes.begin(), form.changes.end(), true);
    EXPECT_EQ(releases, 2U) << "the button coming up, then the page key";
    // Page Down adds 3 to where the drag ended, hence the 3 in both bounds. The pointer stops near
    // the middle, about 25 of 50, so roughly 28 is expected.
    EXPECT_GT(form.bar->Position(), 3 + 10);
    EXPECT_LT(form.bar->Position(), 3 + 40);
}

// The item string is a list of text and id pairs divided by bars, so a bar inside a caption is
// dropped, leaving two spaces. The id is the index plus 100: item 2 gets 102. An empty list yields
// K_AUTO.
TEST(Popup, ItemStringsAndChoices) {
    std::string items;
    PopupAddItem(items, "kbytes/s | VCD", 0);
    PopupAddItem(items, "-", 1);
    PopupAddItem(items, "@Last & more", 2);
    EXPECT_EQ(items, "kbytes/s  VCD|100|-|101|@Last & more|102|");
    EXPECT_EQ(PopupDisplay(-1, -1, ""), K_AUTO);
}

TEST(Popup, TheChosenItemGivesItsIndex) {
    ASSERT_TRUE(OpenDisplay());
    std::string items;
    PopupAddItem(items, "kbytes/s | VCD", 0);
    PopupAddItem(items, "-", 1);
    PopupAddItem(items, "@Last & more", 2);
    {
        UserScript user(kiv_test::AnyWindow(), "more_than 1; shot popup; xdotool mousemove 130 110 click 1");
        // The click falls on the first row, whose id 100 comes back as index 0. Escape below
        // chooses nothing and gives K_AUTO.
        EXPECT_EQ(PopupDisplay(100, 100, items), 0);
        EXPECT_TRUE(user.Finish());
    }
    UserScript user(kiv_test::AnyWindow(), "more_than 1; xdotool key Escape");
    EXPECT_EQ(PopupDisplay(100, 100, items), K_AUTO);
    EXPECT_TRUE(user.Finish());
}

TEST(Edit, NumbersAndFallbacks) {
    Fl_Group group(0, 0, 100, 100);
    // Destroyed before the group, which it leaves in its destructor, so the group does not delete
    // it a second time.
    TEdit edit(0, 0, 80, 20);
    group.end();
    TEdit_SetInt(edit, -42);
    EXPECT_STREQ(edit.value(), "-42");
    EXPECT_EQ(TEdit_GetInt(edit, 7), -42);
    // The whole text must be an integer that fits, otherwise the fallback 7 is returned: "12a"
    // does not give 12, and 99999999999 exceeds 2147483647. Spaces around a number are accepted,
    // as the check below shows.
    for (const char* text : {"12a", "", " ", "99999999999", "1.5"}) {
        edit.value(text);
        EXPECT_EQ(TEdit_GetInt(edit, 7), 7) << text;
    }
    edit.value(" 12 ");
    EXPECT_EQ(TEdit_GetInt(edit, 7), 12);
}

TEST(Enable, ControlsAndTheirChildren) {
    Fl_Group group(0, 0, 300, 200);
    auto* box = new TGroupBox(0, 0, 300, 200, "Box");
    auto* edit = new TEdit(10, 20, 80, 20);
    auto* combo = new TComboBox(10, 50, 80, 20);
    auto* label = new TLabel(10, 80, 80, 20, "Label");
    auto* memo = new Fl_Text_Display(10, 110, 200, 60);
    box->end();
    group.end();
    // Disables the box and also its edit, combo and memo one by one, greying their background.
    TWinControl_Enable(*box, 0);
    for (Fl_Widget* control :
         {static_cast<Fl_Widget*>(edit), static_cast<Fl_Widget*>(combo), static_cast<Fl_Widget*>(memo)}) {
        EXPECT_FALSE(control->active());
        EXPECT_EQ(control->color(), FL_BACKGROUND_COLOR);
    }
    // active() reads the label's own flag, active_r() also asks its parents. The label is
    // therefore off just because the box is.
    EXPECT_TRUE(label->active());
    EXPECT_FALSE(label->active_r());
    TWinControl_Enable(*box, 1);
    for (Fl_Widget* control :
         {static_cast<Fl_Widget*>(edit), static_cast<Fl_Widget*>(combo), static_cast<Fl_Widget*>(memo)}) {
        EXPECT_TRUE(control->active_r());
        EXPECT_EQ(control->color(), FL_BACKGROUND2_COLOR);
    }
}

TEST(Form, TrackLimitsApplyWhileTheSizeChanges) {
    TFormBasic form(500, 300, "Limits");
    form.Loaded();
    form.minTrackWidth = 400;
    // The requested 300 is below the limit and becomes 400. With the limit at 0 the same request
    // goes through.
    form.resize(0, 0, 300, 300);
    EXPECT_EQ(form.w(), 400);
    form.minTrackWidth = 0;
    form.resize(0, 0, 300, 300);
    EXPECT_EQ(form.w(), 300);
    // The design width stays at the 500 the form was built with, whatever size it has now.
    EXPECT_EQ(form.designClientWidth, 500);
    EXPECT_FALSE(form.sizeChanging);
}

// The second argument picks the default button: 0 is No, 1 is Yes. Escape answers No even where
// Yes is the default.
TEST(YesNo, EnterTakesTheDefaultAndEscapeSaysNo) {
    ASSERT_TRUE(OpenDisplay());
    {
        UserScript user(kiv_test::ByTitle(ProgramName()), "xdotool key Return", "yes_no");
        EXPECT_EQ(YesNo("Overwrite the file\n\"a@b.avi\"?", 0), 'N');
        EXPECT_TRUE(user.Finish());
    }
    {
        UserScript user(kiv_test::ByTitle(ProgramName()), "xdotool key Return");
        EXPECT_EQ(YesNo("Go on?", 1), 'Y');
        EXPECT_TRUE(user.Finish());
    }
    UserScript user(kiv_test::ByTitle(ProgramName()), "xdotool key Escape");
    EXPECT_EQ(YesNo("Go on?", 1), 'N');
    EXPECT_TRUE(user.Finish());
}

TEST(ErrorBox, ShowsTheTextAsWritten) {
    ASSERT_TRUE(OpenDisplay());
    UserScript user(kiv_test::ByTitle(ProgramName()), "xdotool key Return", "error_box");
    // FLTK labels read @ as the start of a symbol, so a file name holding one needs care to appear
    // unchanged.
    ErrorBox("Cannot open file \"x@y.avi\".");
    EXPECT_TRUE(user.Finish());
}

TEST(Dialogs, NoDisplayIsAnError) {
    unsetenv("DISPLAY");
    // With no display the question cannot be asked, and the default becomes the answer.
    EXPECT_EQ(YesNo("Question?", 1), 'Y');
    EXPECT_EQ(YesNo("Question?", 0), 'N');
    EXPECT_EQ(PopupDisplay(0, 0, "a|100|"), K_AUTO);
    // The lambda returns true once a session exists, so false means that creating it failed; the
    // error's group and code can then be read.
    const bool opened = MonitoredProtected("Test.Session", [] {
        const DialogSession session;
        return true;
    });
    EXPECT_FALSE(opened);
    EXPECT_EQ(GetErrorGroup(), 4);
    EXPECT_EQ(GetErrorCode(), 2);
}

}  // namespace

namespace {

using namespace kiv;

TEST(Translation, AShownFormAndItsControls) {
    TranSet("Settings", "Einstellungen");
    TranSet("Codec", "Kodek");
    TranSet("Fast", "Schnell");
    TranSet("Slow", "Langsam");
    TranSet("Mail a@b", "Post a@b");
    // Guards against a second lookup: Codec becomes Kodek, and translating that result again would
    // pick up this entry.
    TranSet("Kodek", "must not be applied twice");
    const DialogSession session;
    TFormBasic form(300, 200, "Settings");
    auto* box = new TRadioGroup(10, 10, 140, 90, "Codec");
    auto* combo = new TComboBox(160, 10, 130, 26);
    auto* label = new TLabel(160, 50, 130, 26, "Mail a@b");
    auto* ok = new TButton(200, 160, 90, 26, "OK", ModalResult::OK);
    ok->SetDefault(true);
    form.Loaded();
    box->SetItems({"Fast", "Slow"});
    box->SetItemIndex(1);
    combo->SetItems({"Slow", "Fast", "kbytes/s & more"});
    combo->SetItemIndex(2);
    // Replaces captions and items in place and keeps the selected indexes. Texts with no entry,
    // such as OK, stay as they are.
    TranComponent(form);
    EXPECT_EQ(Caption(form), "Einstellungen");
    EXPECT_EQ(Caption(*box), "Kodek");
    EXPECT_EQ(box->Items(), (std::vector<std::string>{"Schnell", "Langsam"}));
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_EQ(combo->Items(), (std::vector<std::string>{"Langsam", "Schnell", "kbytes/s & more"}));
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_STREQ(combo->text(), "kbytes/s && more");  // shown as written
    EXPECT_EQ(Caption(*label), "Post a@b");
    // The raw label doubles @ and the combo's text doubles &, because FLTK gives both a special
    // meaning; Caption returns the plain text.
    EXPECT_STREQ(label->label(), "Post a@@b");
    EXPECT_EQ(Caption(*ok), "OK");
    // The window is looked up by its translated title, so the script depends on the translation
    // having reached it.
    kiv_test::UserScript user(kiv_test::ByTitle("Einstellungen"), "xdotool key Return", "translated");
    EXPECT_EQ(form.ShowModal(), ModalResult::OK);
    EXPECT_TRUE(user.Finish());
    // Empties the shared table, so that later tests see untranslated texts.
    TranClear();
}

}  // namespace
