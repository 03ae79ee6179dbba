/*
 * Maps a floating-point range onto the whole-number positions of a scroll bar and back, and
 * mirrors the value in an optional edit. Slider_Init comes first, then Slider_Prepare fixes the
 * range and the number of positions; after that Slider_SetValue moves the bar and Slider_OnChange
 * reads it. The busy flag keeps a movement made here from being read back as the user's.
 */
#include "dialogs/slider.h"

#include <FL/Fl_Group.H>

#include <algorithm>
#include <cmath>

#include "foundation/misc.h"

namespace kiv {

namespace {
constexpr double kEpsilon = 0.0001;
constexpr double kMaxSteps = 0x7FFFFFEF;

// Set for the duration of a change that the program makes, whatever happens inside.
class BusyScope {
public:
    explicit BusyScope(QSlider& slider) : slider_(slider) { slider_.busy = true; }
    // Clears the flag instead of restoring it, so two scopes on one slider must not nest.
    ~BusyScope() { slider_.busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    QSlider& slider_;
};

int32_t RoundToInt(double x) { return static_cast<int32_t>(std::lround(x)); }
}  // namespace

void Slider_Init(QSlider& slider, TScrollBar* scrollBar, Fl_Input_* edit) {
    // Drops the old pointers without freeing anything, so a slider in use needs Slider_Done first.
    slider = QSlider{};
    slider.scrollBar = CloneScrollBar2(scrollBar, true);
    slider.edit = edit;
    if (edit != nullptr) {
        edit->readonly(1);
        edit->clear_visible_focus();
        edit->color(FL_BACKGROUND_COLOR);
    }
}

void Slider_Prepare(QSlider& slider, int32_t decimals, double min, double max, double step, double pageStep) {
    const BusyScope busy(slider);
    slider.changed = false;
    slider.min = min;
    slider.max = std::max(max, min);
    slider.value = slider.min;
    slider.step = step;
    slider.pageStep = pageStep;
    slider.decimals = decimals;
    const double span = slider.max - slider.min;
    // A step near zero gives no positions, and a negative one is clamped to 0. Range 0 to 10 with
    // step 0.25 gives 40 positions, and a page of 1 then moves 40 * 1 / 10 = 4.
    slider.steps =
        std::abs(step) < kEpsilon ? 0 : static_cast<int32_t>(std::clamp(std::trunc(span / step), 0.0, kMaxSteps));
    QScrollbar2* bar = slider.scrollBar;
    if (bar == nullptr) return;
    bar->SetRange(0, slider.steps);
    if (span > kEpsilon) {
        bar->activate();
        bar->SetChanges(1, RoundToInt(slider.steps * pageStep / span));
    } else {
        bar->deactivate();
        bar->SetChanges(1, 1);
    }
}

void Slider_SetValue(QSlider& slider, double value) {
    const BusyScope busy(slider);
    slider.value = ClampFloat(value, slider.min, slider.max);
    QScrollbar2* bar = slider.scrollBar;
    // Slider_Prepare deactivates the bar for an empty range, which keeps the division below from a
    // zero span.
    if (bar != nullptr && bar->active()) {
        bar->SetPosition(RoundToInt((slider.value - slider.min) * slider.steps / (slider.max - slider.min)));
    }
    _EdShowValue(slider);
}

void Slider_OnChange(QSlider& slider) {
    slider.changed = false;
    QScrollbar2* bar = slider.scrollBar;
    if (slider.busy || bar == nullptr) return;
    // Position 10 of 40 over 0 to 10 gives 2.5. Dividing by steps puts the last position on max
    // even when the step does not divide the range; the 0 for a bar without positions is clamped
    // into the range next.
    slider.value = bar->Max() > 0 ? slider.min + (slider.max - slider.min) * bar->Position() / slider.steps : 0;
    slider.value = ClampFloat(RoundEx(slider.decimals, slider.value), slider.min, slider.max);
    slider.changed = bar->released;
    _EdShowValue(slider);
    bar->redraw();
}

double Slider_GetFloat(const QSlider& slider) { return slider.value; }

void Slider_Done(QSlider& slider) {
    if (slider.scrollBar == nullptr) return;
    if (Fl_Group* parent = slider.scrollBar->parent()) parent->remove(slider.scrollBar);
    delete slider.scrollBar;
    slider.scrollBar = nullptr;
}

void _EdShowValue(QSlider& slider) {
    if (slider.edit == nullptr) return;
    slider.edit->value(FloatToText(0, slider.decimals, RoundEx(slider.decimals, slider.value)).c_str());
}

}  // namespace kiv
