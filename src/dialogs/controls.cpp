/*
 * Gives the toolkit's widgets the behaviour that the dialog forms work with: captions shown as
 * written, shortcuts on labels, settable event functions and lists addressed by index. Text goes
 * in through SetCaption and comes back through Caption, while CaptionWidth measures it so that
 * PlaceInRow and FittingWidth can make room for it. Buttons, edits and combo boxes register a
 * static callback with themselves as its data, which forwards to OnClick or OnChange when the form
 * has set one. TWinControl_Enable walks a tree of controls and leaves the treatment of each to
 * _TControl_Enable.
 */
#include "dialogs/controls.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "platform/message_box.h"

namespace kiv {

namespace {
constexpr Fl_Color kWindowColour = FL_BACKGROUND2_COLOR;
constexpr Fl_Color kButtonFaceColour = FL_BACKGROUND_COLOR;
constexpr int kCaptionIndent = 8;
constexpr float kFrameShade = 0.25F;  // the share of the text colour in the frame's line
constexpr int kRadioIndent = 10;
constexpr int kRadioGroupBottom = 6;
// The room that the toolkit keeps beside a caption: a static text's inset on both sides, a
// button's frame, and the mark of a check or radio button with the gaps around it.
constexpr int kLabelRoom = 6;
constexpr int kButtonRoom = 16;
constexpr int kMarkRoom = 14;

void SetEnabled(Fl_Widget& control, bool enable) {
    if (enable) {
        control.activate();
    } else {
        control.deactivate();
    }
}

void EnableColoured(Fl_Widget& control, int32_t enable) {
    SetEnabled(control, enable != 0);
    control.color(enable != 0 ? kWindowColour : kButtonFaceColour);
    control.redraw();
}

// A label of a list row or menu item that shows the text exactly as written.
std::string RowLabel(std::string_view text) {
    std::string label;
    for (const char c : EscapeLabel(text)) {
        label += c;
        // A menu reads "&" as a shortcut mark, so it is doubled: "R&D" becomes "R&&D" and shows as
        // "R&D".
        if (c == '&') label += '&';
    }
    return label;
}

// Alt with the letter after the caption's "&", in either case: the toolkit's own test misses
// Alt with a lower-case letter for an upper-case shortcut.
bool AltLetter(const char* caption) {
    // The typed text must be a single byte, so a letter that UTF-8 writes in several bytes never
    // matches.
    if (caption == nullptr || Fl::event_state(FL_ALT) == 0 || Fl::event_length() != 1) return false;
    for (const char* c = caption; c[0] != '\0' && c[1] != '\0'; ++c) {
        if (c[0] != '&') continue;
        if (c[1] != '&')
            return std::tolower(static_cast<unsigned char>(c[1])) ==
                   std::tolower(static_cast<unsigned char>(Fl::event_text()[0]));
        // Steps over "&&" as a pair: in "Save && E&xit" the scan goes on behind the second "&" and
        // finds the x. Otherwise that second "&" would count as a mark with the space as its
        // letter.
        ++c;
    }
    return false;
}

// The item keeps a pointer to the label's characters, not a copy, so the string must stay in place
// and unchanged while a menu uses the item.
Fl_Menu_Item MenuRow(const std::string& label) {
    Fl_Menu_Item item{};
    item.text = label.c_str();
    return item;
}
}  // namespace

// A window's caption is its title, which the toolkit hands to the window manager as it stands.
void SetCaption(Fl_Widget& widget, std::string_view text) {
    if (Fl_Window* window = widget.as_window()) return window->copy_label(std::string(text).c_str());
    widget.copy_label(EscapeLabel(text).c_str());
}

// Measures the text as it is drawn: a shortcut mark takes no room and "&&" counts as one "&".
// Leaves the widget's font as the current drawing font.
int CaptionWidth(const Fl_Widget& widget) {
    if (widget.label() == nullptr) return 0;
    // The controls that read a "&" as their shortcut do not show it.
    const bool shortcut = dynamic_cast<const Fl_Button*>(&widget) != nullptr ||
                          dynamic_cast<const TLabel*>(&widget) != nullptr ||
                          dynamic_cast<const TGroupBox*>(&widget) != nullptr;
    std::string shown;
    for (const char* c = widget.label(); *c != '\0'; ++c) {
        if (shortcut && *c == '&' && c[1] != '\0') ++c;
        shown += *c;
    }
    fl_font(widget.labelfont(), widget.labelsize());
    // A width of 0 on entry keeps fl_measure from wrapping the text.
    int width = 0;
    int height = 0;
    fl_measure(shown.c_str(), width, height);
    // Check and radio buttons are light buttons, which are buttons themselves, so this test must
    // come first. A caption 60 wide at label size 14 gives 60 + 14 + 14 = 88 here, 76 for a push
    // button and 66 for a static text.
    if (dynamic_cast<const Fl_Light_Button*>(&widget) != nullptr) return width + widget.labelsize() + kMarkRoom;
    if (dynamic_cast<const Fl_Button*>(&widget) != nullptr) return width + kButtonRoom;
    return width + kLabelRoom;
}

// The row must not be empty, as its first control gives the start. Controls 80 and 332 wide from x
// 18 with a gap of 2 put the second at 100 and return 432.
int PlaceInRow(std::initializer_list<Fl_Widget*> row, int gap) {
    int x = (*row.begin())->x();
    for (Fl_Widget* control : row) {
        control->resize(x, control->y(), std::max(control->w(), CaptionWidth(*control)), control->h());
        // w() is read after the resize, so the next control starts behind the widened one.
        x += control->w() + gap;
    }
    return x - gap;
}

std::string Caption(const Fl_Widget& widget) {
    std::string text;
    const char* label = widget.label();
    if (label == nullptr) return text;
    // SetCaption stores a window's title without escaping, so there is nothing to undo.
    if (dynamic_cast<const Fl_Window*>(&widget) != nullptr) return label;
    for (const char* p = label; *p != '\0'; ++p) {
        text += *p;
        if (*p == '@' && p[1] == '@') ++p;
    }
    return text;
}

TButton::TButton(int x, int y, int w, int h, std::string_view caption, ModalResult result)
    : Fl_Button(x, y, w, h), modalResult_(result) {
    SetCaption(*this, caption);
    callback(Clicked, this);
}

void TButton::SetDefault(bool isDefault) {
    default_ = isDefault;
    box(isDefault ? FL_BORDER_BOX : FL_UP_BOX);
    if (isDefault) color(fl_color_average(FL_SELECTION_COLOR, FL_BACKGROUND_COLOR, 0.2F));
    redraw();
}

void TButton::Press() {
    // Gives only the pressed look; the action comes from do_callback, which ends in Clicked as a
    // mouse click does.
    simulate_key_action();
    do_callback();
}

void TButton::Clicked(Fl_Widget* /*widget*/, void* data) {
    auto* button = static_cast<TButton*>(data);
    // The form has its result before OnClick runs. In a window that is no TFormBasic the result is
    // dropped and only OnClick runs.
    if (button->modalResult_ != ModalResult::Unset) {
        if (auto* form = dynamic_cast<TFormBasic*>(button->window())) form->SetModalResult(button->modalResult_);
    }
    if (button->OnClick) button->OnClick();
}

TEdit::TEdit(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {
    callback(Changed, this);
    // Runs the callback at each change the user makes, not just on leaving the edit. Setting
    // value() from code does not run it.
    when(FL_WHEN_CHANGED);
}

int TEdit::handle(int event) {
    // The base class deals with the loss of focus first, and OnExit cannot change what is
    // returned.
    const int handled = Fl_Input::handle(event);
    if (event == FL_UNFOCUS && OnExit) OnExit();
    return handled;
}

void TEdit::SetReadOnly(bool readOnly) {
    readonly(readOnly ? 1 : 0);
    color(readOnly ? kButtonFaceColour : kWindowColour);
}

void TEdit::Changed(Fl_Widget* /*widget*/, void* data) {
    auto* edit = static_cast<TEdit*>(data);
    if (edit->OnChange) edit->OnChange();
}

TLabel::TLabel(int x, int y, int w, int h, std::string_view caption, Fl_Widget* control)
    : Fl_Box(x, y, w, h), focusControl(control) {
    SetCaption(*this, caption);
    align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    // Makes the toolkit underline the letter after the "&" instead of drawing the "&" itself.
    set_flag(SHORTCUT_LABEL);
}

int TLabel::handle(int event) {
    // active_r also asks the parents, so a control inside a disabled group does not get the focus.
    if (event == FL_SHORTCUT && focusControl != nullptr && AltLetter(label()) && focusControl->active_r()) {
        focusControl->take_focus();
        return 1;
    }
    return Fl_Box::handle(event);
}

TCheckBox::TCheckBox(int x, int y, int w, int h, std::string_view caption) : Fl_Check_Button(x, y, w, h) {
    SetCaption(*this, caption);
}

TRadioButton::TRadioButton(int x, int y, int w, int h, std::string_view caption) : Fl_Round_Button(x, y, w, h) {
    SetCaption(*this, caption);
    type(FL_RADIO_BUTTON);
    callback(Clicked, this);
}

// The checked button of this one's parent, other than this one; null when there is none.
Fl_Button* TRadioButton::CheckedSibling() const {
    const Fl_Group* group = parent();
    if (group == nullptr) return nullptr;
    for (int i = 0; i < group->children(); ++i) {
        auto* button = dynamic_cast<TRadioButton*>(group->child(i));
        if (button != nullptr && button != this && button->value() != 0) return button;
    }
    return nullptr;
}

// The keyboard reaches a set of radio buttons on its checked one: Tab and the opening of the
// form pass over the others. A click, the caption's shortcut and the arrow keys from a button of
// the same set reach any.
int TRadioButton::handle(int event) {
    // During FL_FOCUS, Fl::event() is still the event that caused it and Fl::focus() still the
    // widget that has the focus so far. Returning 0 refuses the focus. When no other button of the
    // set is checked, this one accepts it from any cause.
    if (event == FL_FOCUS && value() == 0 && CheckedSibling() != nullptr) {
        const int cause = Fl::event();
        // The four arrow keys have consecutive codes from FL_Left to FL_Down.
        const bool arrow = cause == FL_KEYBOARD && Fl::event_key() >= FL_Left && Fl::event_key() <= FL_Down;
        const auto* from = dynamic_cast<const TRadioButton*>(Fl::focus());
        const bool fromTheSet = from != nullptr && from->parent() == parent();
        if (cause != FL_PUSH && cause != FL_SHORTCUT && !(arrow && fromTheSet)) return 0;
    }
    return Fl_Round_Button::handle(event);
}

void TRadioButton::SetChecked(bool checked) {
    if (checked) {
        // setonly also unchecks the other radio buttons of the parent; value(0) touches this one
        // alone and can leave the set with none checked.
        setonly();
    } else {
        value(0);
    }
}

void TRadioButton::Clicked(Fl_Widget* /*widget*/, void* data) {
    auto* button = static_cast<TRadioButton*>(data);
    if (button->OnClick) button->OnClick();
}

// Building the box makes it the toolkit's current group, so widgets made next land in it until
// end() is called.
TGroupBox::TGroupBox(int x, int y, int w, int h, std::string_view caption) : Fl_Group(x, y, w, h) {
    SetCaption(*this, caption);
    box(FL_NO_BOX);
    align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
    set_flag(SHORTCUT_LABEL);
}

int GroupShortcut(Fl_Group& group) {
    // Later children are asked first, and the first one that takes the shortcut ends the search.
    // Hidden and disabled children are passed over.
    for (int i = group.children(); i-- > 0;) {
        Fl_Widget& child = *group.child(i);
        if (child.takesevents() && child.handle(FL_SHORTCUT) != 0) return 1;
    }
    return 0;
}

int TGroupBox::handle(int event) { return event == FL_SHORTCUT ? GroupShortcut(*this) : Fl_Group::handle(event); }

void TGroupBox::DrawFrame() {
    fl_font(labelfont(), labelsize());
    const int lineHeight = fl_height();
    // The frame's top line runs through the middle of the caption: at y 176 with a line height of
    // 16 it lies at 184, and the frame is 8 pixels less high than the box.
    const int top = y() + lineHeight / 2;
    // The box type draws no background, so the whole area is erased here, in the parent's colour.
    fl_color(parent() != nullptr ? parent()->color() : color());
    fl_rectf(x(), y(), w(), h());
    fl_color(active_r() ? fl_color_average(FL_FOREGROUND_COLOR, color(), kFrameShade) : fl_inactive(FL_DARK2));
    fl_rect(x(), top, w(), h() - (top - y()));
    if (label() == nullptr || *label() == '\0') return;
    int labelWidth = 0;
    int labelHeight = 0;
    measure_label(labelWidth, labelHeight);
    fl_color(color());
    // Interrupts the line for the caption, with 2 pixels free on both sides of the text.
    fl_rectf(x() + kCaptionIndent - 2, y(), labelWidth + 4, lineHeight);
    draw_label(x() + kCaptionIndent, y(), labelWidth, lineHeight, FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
}

void TGroupBox::draw() {
    // When only children are damaged the frame stays as it is: drawing it would paint over the
    // children that are not due for a redraw.
    if ((damage() & ~FL_DAMAGE_CHILD) != 0) {
        DrawFrame();
        draw_children();
        return;
    }
    for (int i = 0; i < children(); ++i) update_child(*child(i));
}

TComboBox::TComboBox(int x, int y, int w, int h) : Fl_Choice(x, y, w, h) { callback(Changed, this); }

void TComboBox::SetItems(std::vector<std::string> items) {
    // Read before the lists change, because ItemIndex measures the distance of a pointer into the
    // old menu_.
    const int32_t index = ItemIndex();
    items_ = std::move(items);
    labels_.clear();
    for (const std::string& item : items_) labels_.push_back(RowLabel(item));
    menu_.clear();
    // A second loop, because growing labels_ can move its strings: pointers taken while it was
    // being filled could end up pointing at freed memory.
    for (const std::string& label : labels_) menu_.push_back(MenuRow(label));
    // A zeroed item, with no text, marks the end of the menu for the toolkit.
    menu_.push_back(Fl_Menu_Item{});
    menu(menu_.data());
    // The selection is kept by position: row 2 stays selected in a list of three, but a list of
    // two is left with no selection.
    SetItemIndex(index);
}

int32_t TComboBox::ItemIndex() const {
    const Fl_Menu_Item* item = mvalue();
    if (item == nullptr || menu_.empty()) return -1;
    return static_cast<int32_t>(item - menu_.data());
}

void TComboBox::SetItemIndex(int32_t index) {
    if (index >= 0 && index < static_cast<int32_t>(items_.size())) {
        value(index);
    } else {
        value(static_cast<const Fl_Menu_Item*>(nullptr));
    }
    redraw();
}

void TComboBox::Changed(Fl_Widget* /*widget*/, void* data) {
    auto* combo = static_cast<TComboBox*>(data);
    if (combo->OnChange) combo->OnChange();
}

TRadioGroup::TRadioGroup(int x, int y, int w, int h, std::string_view caption) : TGroupBox(x, y, w, h, caption) {
    // Closes the group at once, so that widgets the form makes next do not become rows. The casts
    // and indices below count on every child being a radio button.
    end();
}

void TRadioGroup::SetItems(std::vector<std::string> items) {
    // Read before clear(), which deletes the buttons that hold the state.
    const int32_t index = ItemIndex();
    items_ = std::move(items);
    clear();
    for (const std::string& item : items_) Add<TRadioButton>(*this, x(), y(), w(), h(), item);
    PlaceButtons();
    SetItemIndex(index);
}

int32_t TRadioGroup::ItemIndex() const {
    for (int i = 0; i < children(); ++i) {
        if (static_cast<const Fl_Button*>(child(i))->value() != 0) return i;
    }
    return -1;
}

void TRadioGroup::SetItemIndex(int32_t index) {
    // An index outside the rows, such as -1, unchecks them all. OnClick does not run.
    for (int i = 0; i < children(); ++i) static_cast<Fl_Button*>(child(i))->value(i == index ? 1 : 0);
}

void TRadioGroup::resize(int newX, int newY, int newW, int newH) {
    // The base class moves and scales the children; PlaceButtons then lays them out anew for the
    // new bounds.
    TGroupBox::resize(newX, newY, newW, newH);
    PlaceButtons();
}

int TRadioGroup::FittingWidth() const {
    int width = CaptionWidth(*this) + 2 * kCaptionIndent;
    // The same 10 and 4 pixels that PlaceButtons leaves beside a row: a row that needs 100 asks
    // for 114.
    for (int i = 0; i < children(); ++i) width = std::max(width, kRadioIndent + CaptionWidth(*child(i)) + 4);
    return width;
}

void TRadioGroup::PlaceButtons() {
    // Without rows the division below would be by zero.
    if (children() == 0) return;
    fl_font(labelfont(), labelsize());
    const int top = y() + fl_height();
    const int area = h() - (top - y()) - kRadioGroupBottom;
    const int rowHeight = area / children();
    const int buttonHeight = std::min(rowHeight, fl_height() + 6);
    for (int i = 0; i < children(); ++i) {
        // Multiplying before dividing keeps rounding from adding up: an area of 50 with three rows
        // starts them at 0, 16 and 33.
        const int rowTop = top + area * i / children();
        child(i)->resize(x() + kRadioIndent, rowTop + (rowHeight - buttonHeight) / 2, w() - kRadioIndent - 4,
                         buttonHeight);
    }
}

void TEdit_SetInt(Fl_Input_& edit, int32_t value) { edit.value(std::to_string(value).c_str()); }

int32_t TEdit_GetInt(const Fl_Input_& edit, int32_t defaultValue) {
    std::string_view text(edit.value());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: " +42 " gives 42, while "12a", an empty text or a value
    // beyond int32_t gives the default.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return defaultValue;
    return value;
}

void TEdit_Enable(Fl_Input_& edit, int32_t enable) { EnableColoured(edit, enable); }
void TComboBox_Enable(Fl_Choice& combo, int32_t enable) { EnableColoured(combo, enable); }
void TMemo_Enable(Fl_Text_Display& memo, int32_t enable) { EnableColoured(memo, enable); }

void _TControl_Enable(Fl_Widget& control, int32_t enable) {
    if (auto* edit = dynamic_cast<Fl_Input_*>(&control)) return TEdit_Enable(*edit, enable);
    if (auto* combo = dynamic_cast<Fl_Choice*>(&control)) return TComboBox_Enable(*combo, enable);
    if (auto* memo = dynamic_cast<Fl_Text_Display*>(&control)) return TMemo_Enable(*memo, enable);
    SetEnabled(control, enable != 0);
}

void TWinControl_Enable(Fl_Widget& control, int32_t enable) {
    _TControl_Enable(control, enable);
    Fl_Group* group = control.as_group();
    // A text display is a group too, but its children are its own scroll bars, so it counts as one
    // control.
    if (group == nullptr || dynamic_cast<Fl_Text_Display*>(&control) != nullptr) return;
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget& child = *group->child(i);
        if (dynamic_cast<Fl_Box*>(&child) == nullptr) TWinControl_Enable(child, enable);
    }
}

}  // namespace kiv
