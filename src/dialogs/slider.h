// The slider record: a scroll bar coupled with a read-only edit that shows a floating-point value.
// The form calls Slider_OnChange from the scroll bar's OnChange.
#pragma once

#include <FL/Fl_Input_.H>

#include <cstdint>

#include "dialogs/scroll_bars.h"

namespace kiv {

struct QSlider {
    QScrollbar2* scrollBar = nullptr;  // the control the user moves
    Fl_Input_* edit = nullptr;         // shows the value; may be nil
    double value = 0;
    double min = 0;  // the value at scroll position 0
    double max = 100;
    double step = 1;      // the value of one scroll position
    double pageStep = 1;  // the value of one page
    int32_t decimals = 0;
    int32_t steps = 100;   // the scroll bar's last position
    bool changed = false;  // the last change came with the mouse released
    bool busy = false;     // set while the program itself moves the scroll bar
};

// Replaces the scroll bar by a QScrollbar2 and makes the edit read-only, outside the tab order.
void Slider_Init(QSlider& slider, TScrollBar* scrollBar, Fl_Input_* edit);
void Slider_Prepare(QSlider& slider, int32_t decimals, double min, double max, double step, double pageStep);
void Slider_SetValue(QSlider& slider, double value);
void Slider_OnChange(QSlider& slider);
double Slider_GetFloat(const QSlider& slider);
// Destroys the scroll bar.
void Slider_Done(QSlider& slider);
void _EdShowValue(QSlider& slider);

}  // namespace kiv
