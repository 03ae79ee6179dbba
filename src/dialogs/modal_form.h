// What every modal dialog shares: the check for a display, a window that runs modally centred on
// the screen with OK and Cancel (Enter and Escape), and labels whose "&" letter focuses a control.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Return_Button.H>

#include <string>
#include <string_view>

namespace kiv {

// True when a dialog can be shown; else the error (4, 2) is raised.
void RequireDisplay();

class ModalForm : public Fl_Double_Window {
public:
    ModalForm(int width, int height, std::string_view caption);

    Fl_Return_Button* AddOk(int x, int y, int w, int h);
    Fl_Button* AddCancel(int x, int y, int w, int h);
    // Shows the form centred and waits until it is closed; true when it was closed with OK.
    bool ShowModal();
    void Close(bool ok);
    // Enter is OK wherever the focus is: the groups of a form would move the focus instead.
    int handle(int event) override;

protected:
    // Runs once the form is on the screen, before the user acts.
    virtual void Activated() {}

private:
    std::string caption_;
    Fl_Return_Button* okButton_ = nullptr;
    bool ok_ = false;
};

// A list of rows shown exactly as written, one of them selected; Enter is left to the form.
class TListBox : public Fl_Hold_Browser {
public:
    TListBox(int x, int y, int w, int h);
    int handle(int event) override;
};

// A text whose "&" letter, pressed with Alt, moves the focus to its control.
class TLabel : public Fl_Box {
public:
    TLabel(int x, int y, int w, int h, const char* text, Fl_Widget* focus = nullptr);
    void FocusControl(Fl_Widget* focus) { focus_ = focus; }
    int handle(int event) override;

private:
    Fl_Widget* focus_;
};

}  // namespace kiv
