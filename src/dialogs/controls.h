// The standard controls of the dialog forms, on the toolkit's widgets, and the helpers that
// enable them and read and write numbers in edits.
//
// Captions are set with SetCaption, which shows them exactly as written: the toolkit reads "@"
// in a label as a symbol. A "&" before a letter marks the control's keyboard shortcut, "&&" shows
// one "&".
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Text_Display.H>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/form_basic.h"

namespace kiv {

// Makes a control inside the group, which owns it and frees it with itself.
template <class Control, class... Args>
Control* Add(Fl_Group& parent, Args&&... args) {
    auto* control = new Control(std::forward<Args>(args)...);
    parent.add(control);
    return control;
}

void SetCaption(Fl_Widget& widget, std::string_view text);
// The width that the caption needs in the control's font, with the room around it that the
// control keeps for its frame or mark.
int CaptionWidth(const Fl_Widget& widget);
// Places the controls of one row left to right from the first one's place, the gap between
// them, each with a caption at least as wide as it needs; the right edge of the last.
int PlaceInRow(std::initializer_list<Fl_Widget*> row, int gap);
// The caption as it was set; empty without one.
std::string Caption(const Fl_Widget& widget);

// A push button. One with a modal result ends its form with it. Enter presses the button with
// the focus, and the form's default button when the focus is on a control that has no use for it.
class TButton : public Fl_Button {
public:
    TButton(int x, int y, int w, int h, std::string_view caption, ModalResult result = ModalResult::Unset);
    void SetDefault(bool isDefault);
    bool IsDefault() const { return default_; }
    bool EndsForm() const { return modalResult_ != ModalResult::Unset; }
    // As a click: the button shows itself pressed and runs its action.
    void Press();

    std::function<void()> OnClick;

private:
    static void Clicked(Fl_Widget* widget, void* data);
    ModalResult modalResult_;
    bool default_ = false;
};

// A one-line edit. OnExit runs when it loses the focus.
class TEdit : public Fl_Input {
public:
    TEdit(int x, int y, int w, int h);
    int handle(int event) override;
    void SetReadOnly(bool readOnly);

    std::function<void()> OnChange;
    std::function<void()> OnExit;

private:
    static void Changed(Fl_Widget* widget, void* data);
};

// A static text; its "&" shortcut moves the focus to the control that it names.
class TLabel : public Fl_Box {
public:
    TLabel(int x, int y, int w, int h, std::string_view caption, Fl_Widget* focusControl = nullptr);
    int handle(int event) override;

    Fl_Widget* focusControl;
};

class TCheckBox : public Fl_Check_Button {
public:
    TCheckBox(int x, int y, int w, int h, std::string_view caption);
    bool Checked() const { return value() != 0; }
    void SetChecked(bool checked) { value(checked ? 1 : 0); }
};

// Radio buttons of one parent exclude each other; the keyboard focus enters them on the checked one.
class TRadioButton : public Fl_Round_Button {
public:
    TRadioButton(int x, int y, int w, int h, std::string_view caption);
    int handle(int event) override;
    bool Checked() const { return value() != 0; }
    void SetChecked(bool checked);

    std::function<void()> OnClick;

private:
    static void Clicked(Fl_Widget* widget, void* data);
    Fl_Button* CheckedSibling() const;
};

// Offers a shortcut to the group's children. Unlike the toolkit's groups it never moves the
// focus on Enter, which belongs to the form's buttons.
int GroupShortcut(Fl_Group& group);

// A frame with its caption on the top line; its controls are its children.
class TGroupBox : public Fl_Group {
public:
    TGroupBox(int x, int y, int w, int h, std::string_view caption);
    int handle(int event) override;

protected:
    void draw() override;
    void DrawFrame();
};

// A drop-down list of texts, shown exactly as written. The index is -1 when no row is selected.
class TComboBox : public Fl_Choice {
public:
    TComboBox(int x, int y, int w, int h);
    void SetItems(std::vector<std::string> items);
    const std::vector<std::string>& Items() const { return items_; }
    int32_t ItemIndex() const;
    void SetItemIndex(int32_t index);

    std::function<void()> OnChange;  // runs when the user picks a row

private:
    static void Changed(Fl_Widget* widget, void* data);
    std::vector<std::string> items_;
    std::vector<std::string> labels_;
    std::vector<Fl_Menu_Item> menu_;
};

// A group box whose rows are radio buttons, one column of them spread over its height.
class TRadioGroup : public TGroupBox {
public:
    TRadioGroup(int x, int y, int w, int h, std::string_view caption);
    void SetItems(std::vector<std::string> items);
    const std::vector<std::string>& Items() const { return items_; }
    int32_t ItemIndex() const;  // -1 when none is selected
    void SetItemIndex(int32_t index);
    void resize(int x, int y, int w, int h) override;
    // The width in which its caption and every row show whole.
    int FittingWidth() const;

private:
    void PlaceButtons();
    std::vector<std::string> items_;
};

// The edit's text becomes the number in decimal.
void TEdit_SetInt(Fl_Input_& edit, int32_t value);
// The edit's text as a decimal number, or the default when it is none.
int32_t TEdit_GetInt(const Fl_Input_& edit, int32_t defaultValue);

// Enabled controls have the window colour, disabled ones the colour of the form.
void TEdit_Enable(Fl_Input_& edit, int32_t enable);
void TComboBox_Enable(Fl_Choice& combo, int32_t enable);
void TMemo_Enable(Fl_Text_Display& memo, int32_t enable);
// The variant of the control's class, or only its enabled state.
void _TControl_Enable(Fl_Widget& control, int32_t enable);
// The control and every control inside it; static texts follow the state of their parent.
void TWinControl_Enable(Fl_Widget& control, int32_t enable);

}  // namespace kiv
