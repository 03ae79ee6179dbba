// What a keyboard and mouse user chooses is what a form does: Enter, radio sets, list boxes,
// titles and translated buttons, driven with real events on the display.
#include <gtest/gtest.h>
// After the test framework's headers: X11 defines None.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include <fstream>
#include <string>
#include <vector>

#include "dialog_shot.h"
#include "dialogs/control_helpers.h"
#include "dialogs/controls.h"
#include "dialogs/form_basic.h"
#include "dialogs/list_box.h"
#include "dialogs/translate.h"
#include "foundation/errors.h"
#include "foundation/translator.h"
#include "layout_check.h"
#include "platform/message_box.h"
#include "platform/system_info.h"
#include "user_script.h"

namespace {

using namespace kiv;
using namespace kiv_test;

std::string ReadFile(const std::string& name) {
    std::ifstream file(name);
    std::string line;
    std::getline(file, line);
    return line;
}

// The buttons of a shown window, found by their captions.
std::vector<const Fl_Button*> Buttons(const Fl_Group& group) {
    std::vector<const Fl_Button*> buttons;
    for (int i = 0; i < group.children(); ++i) {
        if (const auto* button = dynamic_cast<const Fl_Button*>(group.child(i))) buttons.push_back(button);
    }
    return buttons;
}

TEST(YesNo, EnterPressesTheButtonWithTheFocus) {
    ASSERT_TRUE(OpenDisplay());
    {
        UserScript user(ByTitle(ProgramName()), "xdotool key Tab Return");
        EXPECT_EQ(YesNo("Undo all changes?", 1), 'N');
        EXPECT_TRUE(user.Finish());
    }
    UserScript user(ByTitle(ProgramName()), "xdotool key shift+Tab Return");
    EXPECT_EQ(YesNo("Undo all changes?", 0), 'Y');
    EXPECT_TRUE(user.Finish());
}

// A form with an edit, a push button that counts its presses, OK and Cancel.
class ButtonsForm : public TFormBasic {
public:
    explicit ButtonsForm(std::string_view caption = "Buttons") : TFormBasic(300, 110, caption) {
        Add<TEdit>(*this, 10, 10, 100, 24);
        auto* more = Add<TButton>(*this, 120, 10, 80, 26, "More...");
        more->OnClick = [this] { ++presses; };
        auto* ok = Add<TButton>(*this, 120, 76, 80, 26, "OK", ModalResult::OK);
        ok->SetDefault(true);
        Add<TButton>(*this, 210, 76, 80, 26, "Cancel", ModalResult::Cancel);
        Loaded();
    }
    int presses = 0;
};

// Enter in the edit takes the default button; on a button it presses that one; Space too.
TEST(Form, EnterPressesTheFocusedButtonElseTheDefault) {
    const DialogSession session;
    struct Case {
        const char* keys;
        ModalResult result;
        int presses;
    };
    int x = 30;  // a point of its own for each click: the mouse must move to it
    for (const Case& c : {Case{"type 12; xdotool key Return", ModalResult::OK, 0},
                          Case{"key Tab Return Tab Tab Return", ModalResult::Cancel, 1},
                          Case{"key Tab space Tab Tab space", ModalResult::Cancel, 1}}) {
        ButtonsForm form;
        UserScript user(ByTitle("Buttons"), ClickAt(x += 10, 20) + "xdotool " + c.keys);
        EXPECT_EQ(form.ShowModal(), c.result) << c.keys;
        EXPECT_TRUE(user.Finish()) << c.keys;
        EXPECT_EQ(form.presses, c.presses) << c.keys;
    }
}

// The window manager is handed the title as written, also after translation.
TEST(Form, TitlesShowAsWritten) {
    const DialogSession session;
    const std::string file = testing::TempDir() + "title.txt";
    TranSet("Clip 50%", "Clip @ 50% & more");
    for (const char* caption : {"Clip @ 50% & more", "Clip 50%"}) {
        ButtonsForm form(caption);
        TranComponent(form);
        UserScript user("--name '^Clip'", "xdotool getwindowname $W > '" + file + "'; xdotool key Return");
        EXPECT_EQ(form.ShowModal(), ModalResult::OK);
        EXPECT_TRUE(user.Finish());
        EXPECT_EQ(ReadFile(file), "Clip @ 50% & more") << caption;
        EXPECT_EQ(Caption(form), "Clip @ 50% & more");
    }
    TranClear();
}

// A list of two rows with room below them.
class ListForm : public TFormBasic {
public:
    ListForm() : TFormBasic(300, 160, "List") {
        list = Add<TListBox>(*this, 10, 10, 200, 110);
        list->add("First");
        list->add("Second");
        list->SetItemIndex(1);
        list->OnClick = [this] { ++clicks; };
        auto* ok = Add<TButton>(*this, 210, 126, 80, 26, "OK", ModalResult::OK);
        ok->SetDefault(true);
        Loaded();
    }
    TListBox* list = nullptr;
    int clicks = 0;
};

TEST(ListBox, AClickBelowTheRowsKeepsTheSelection) {
    const DialogSession session;
    {
        ListForm form;
        UserScript user(ByTitle("List"), ClickAt(100, 100) + "xdotool key Return", "list_empty_click");
        EXPECT_EQ(form.ShowModal(), ModalResult::OK);
        EXPECT_TRUE(user.Finish());
        EXPECT_EQ(form.list->ItemIndex(), 1);
        EXPECT_EQ(form.clicks, 0);
    }
    ListForm form;
    UserScript user(ByTitle("List"), ClickAt(100, 16) + "xdotool key Return");
    EXPECT_EQ(form.ShowModal(), ModalResult::OK);
    EXPECT_TRUE(user.Finish());
    EXPECT_EQ(form.list->ItemIndex(), 0);
    EXPECT_EQ(form.clicks, 1);
}

// A frame with an edit and three radio buttons, the last one checked.
class RadioForm : public TFormBasic {
public:
    RadioForm() : TFormBasic(300, 130, "Radio") {
        auto* box = Add<TGroupBox>(*this, 10, 6, 180, 118, "Dithering");
        Add<TEdit>(*box, 20, 24, 80, 24);
        for (int row = 0; row < 3; ++row)
            buttons.push_back(Add<TRadioButton>(*box, 20, 52 + 22 * row, 160, 22, "Row " + std::to_string(row)));
        box->end();
        buttons[2]->SetChecked(true);
        auto* ok = Add<TButton>(*this, 210, 98, 80, 26, "OK", ModalResult::OK);
        ok->SetDefault(true);
        Loaded();
    }
    int Checked() const {
        for (size_t row = 0; row < buttons.size(); ++row)
            if (buttons[row]->Checked()) return static_cast<int>(row);
        return -1;
    }
    std::vector<TRadioButton*> buttons;
};

// Tab reaches the set on its checked row, so Space keeps the choice; the arrows move within it,
// and Tab leaves it.
TEST(RadioButtons, TheKeyboardEntersOnTheCheckedRow) {
    const DialogSession session;
    struct Case {
        const char* keys;
        int checked;
    };
    int x = 30;  // a point of its own for each click: the mouse must move to it
    for (const Case& c : {Case{"Tab space", 2}, Case{"Tab Up space", 1}, Case{"Tab Tab space", 2}}) {
        RadioForm form;
        UserScript user(ByTitle("Radio"), ClickAt(x += 10, 36) + "xdotool key " + c.keys + "; xdotool key Return");
        EXPECT_EQ(form.ShowModal(), ModalResult::OK) << c.keys;
        EXPECT_TRUE(user.Finish()) << c.keys;
        EXPECT_EQ(form.Checked(), c.checked) << c.keys;
    }
}

// Long translations: the buttons of the question take their width, Escape still says No.
TEST(Translation, TheQuestionsButtonsAndTheErrorBoxsButton) {
    ASSERT_TRUE(OpenDisplay());
    TranSet("Yes",
            "Ja, alles zur\xC3\xBC"
            "cksetzen");
    TranSet("No", "Nein, die \xC3\x84nderungen behalten");
    TranSet("Close",
            "Schlie\xC3\x9F"
            "en und weiterarbeiten");
    {
        std::vector<std::string> captions;
        WhileShown shown(ProgramName(), [&](Fl_Window& window) {
            for (const Fl_Button* button : Buttons(window)) captions.push_back(Caption(*button));
            for (const std::string& fault : LayoutFaults(window)) ADD_FAILURE() << fault;
        });
        UserScript user(ByTitle(ProgramName()), "xdotool key Escape", "yes_no_translated");
        EXPECT_EQ(YesNo("Undo all changes made in this dialog?", 1), 'N');
        EXPECT_TRUE(user.Finish());
        EXPECT_TRUE(shown.Ran());
        EXPECT_EQ(captions, (std::vector<std::string>{TranGet("Yes"), TranGet("No")}));
    }
    std::vector<std::string> captions;
    WhileShown shown(ProgramName(), [&](Fl_Window& window) {
        for (const Fl_Button* button : Buttons(window))
            if (button->visible()) captions.push_back(button->label());
    });
    UserScript user(ByTitle(ProgramName()), "xdotool key Return", "error_box_translated");
    ErrorBox("No compatible codec can be found.");
    EXPECT_TRUE(user.Finish());
    EXPECT_TRUE(shown.Ran());
    EXPECT_EQ(captions, (std::vector<std::string>{TranGet("Close")}));
    TranClear();
}

}  // namespace
