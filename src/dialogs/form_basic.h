// The base of every dialog form: a modal window centred on the screen, with optional limits on the
// size the user can drag it to and the client size that it was built with.
//
// A dialog lives within one call: the caller opens a DialogSession, builds the form, fills its
// controls, shows it with ShowModal and reads the controls back when the result is OK. Enter
// presses the push button with the focus, else the default button; Escape and the window's
// close button give Cancel.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/message_box.h"

namespace kiv {

enum class ModalResult { Unset, OK, Cancel };

// The display and the toolkit's look for the dialogs of one call. Without a display it raises
// (4, 2): the toolkit would end the process when it finds none.
class DialogSession {
public:
    DialogSession();
    ~DialogSession();
    DialogSession(const DialogSession&) = delete;
    DialogSession& operator=(const DialogSession&) = delete;

private:
    std::optional<DialogLook> look_;
};

class TFormBasic : public Fl_Double_Window {
public:
    // Builds a form of the client size; its controls are added until Loaded().
    TFormBasic(int32_t clientWidth, int32_t clientHeight, std::string_view caption);

    int32_t minTrackWidth = 0;  // 0 or less: no limit
    int32_t minTrackHeight = 0;
    int32_t maxTrackWidth = 0;
    int32_t maxTrackHeight = 0;
    bool sizeChanging = false;  // set while a change of the window's size is processed
    int32_t designClientWidth = 0;
    int32_t designClientHeight = 0;

    // Ends the adding of controls and keeps the client size as the design size.
    void Loaded();
    void resize(int x, int y, int w, int h) override;
    int handle(int event) override;

    // Shows the form centred on the screen of the mouse and waits until a button or the user
    // ends it; a form closed otherwise gives Cancel. Controls whose caption has no "&" get the
    // first free letter of their caption as keyboard shortcut.
    ModalResult ShowModal();
    void SetModalResult(ModalResult result) { modalResult_ = result; }
    ModalResult GetModalResult() const { return modalResult_; }

    // Called before the form is placed and shown, when its texts are final: fits the layout.
    virtual void Arrange() {}
    // Called once when the form has been shown, before the user acts.
    virtual void OnShow() {}

private:
    static void CloseCallback(Fl_Widget* widget, void* data);
    void ApplyTrackLimits(int& w, int& h) const;

    bool loaded_ = false;
    ModalResult modalResult_ = ModalResult::Unset;
};

}  // namespace kiv
