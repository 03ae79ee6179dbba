/*
 * Wraps the toolkit's scroll bar and slider so that positions are whole numbers within a range and
 * moves are told through OnChange and OnScroll. Keys go through KeyPosition, mouse moves arrive
 * through the toolkit's callback in Moved, and SetPosition reports a change itself, while SetRange
 * adjusts the position silently. The classes with a released flag track the mouse button around
 * the base class's handling, and Replace puts such a control in the place of a plain one.
 */
#include "dialogs/scroll_bars.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kiv {

namespace {
constexpr int kTickLength = 4;
constexpr int kTickSpace = 6;

// The new position for a key, or false when the key does not move the bar.
bool KeyPosition(int key, int32_t position, int32_t min, int32_t max, int32_t small, int32_t large, int32_t& result) {
    // 64 bits hold a step beyond either end of int32_t until the clamp: position 98, page 5 and
    // end 100 give 103, then 100.
    int64_t target = position;
    switch (key) {
        case FL_Left:
        case FL_Up: target -= small; break;
        case FL_Right:
        case FL_Down: target += small; break;
        case FL_Page_Up: target -= large; break;
        case FL_Page_Down: target += large; break;
        case FL_Home: target = min; break;
        case FL_End: target = max; break;
        default: return false;
    }
    result = static_cast<int32_t>(std::clamp<int64_t>(target, min, max));
    return true;
}

// Puts the replacement at the place of the original in its parent, so that the tab order stays.
template <class Clone, class Original>
Clone* Replace(Original* original, bool freeOld, void (*copy)(const Original&, Clone&)) {
    if (original == nullptr) return nullptr;
    try {
        Fl_Group* saved = Fl_Group::current();
        // A new widget joins the current group; with none set, the clone enters the parent only at
        // the place chosen below.
        Fl_Group::current(nullptr);
        auto* clone = new Clone(original->x(), original->y(), original->w(), original->h());
        Fl_Group::current(saved);
        copy(*original, *clone);
        // Inserting at the original's index puts the clone just before it, so removing the
        // original leaves the clone in its slot.
        if (Fl_Group* parent = original->parent()) parent->insert(*clone, parent->find(original));
        if (freeOld) {
            if (Fl_Group* parent = original->parent()) parent->remove(original);
            delete original;
        }
        return clone;
    } catch (...) {
        return nullptr;
    }
}

void CopyScrollBar(const TScrollBar& from, QScrollbar2& to) {
    // The handlers are copied with what they captured, so one that holds the original's address
    // still refers to it. Range, position and steps stay at the clone's defaults.
    to.OnChange = from.OnChange;
    to.OnScroll = from.OnScroll;
}

void CopyTrackBar(const TTrackBar& from, QTrackBar2& to) {
    to.tickStyle = from.tickStyle;
    to.tickMarks = from.tickMarks;
    to.frequency = from.frequency;
    to.OnChange = from.OnChange;
}
}  // namespace

TScrollBar::TScrollBar(int x, int y, int w, int h) : Fl_Scrollbar(x, y, w, h) {
    type(FL_HORIZONTAL);
    set_visible_focus();
    callback(Moved, this);
    Apply(0);
}

int32_t TScrollBar::Position() const { return Fl_Scrollbar::value(); }

void TScrollBar::Apply(int32_t position) {
    const int64_t span = static_cast<int64_t>(max_) - min_;
    // The toolkit is given a total that includes one page and takes the page off again for its
    // maximum: range 0 to 100 with page 10 gives total 110 and maximum 100. For a span below
    // INT_MAX this clamp keeps the total within an int.
    const auto large = static_cast<int>(std::clamp<int64_t>(largeChange_, 1, INT_MAX - span));
    linesize(smallChange_);
    value(position, large, min_, static_cast<int>(span + large));
    redraw();
}

void TScrollBar::SetRange(int32_t lo, int32_t hi) {
    min_ = lo;
    max_ = std::max(lo, hi);
    // Position 80 with a new range of 0 to 50 becomes 50 without OnChange.
    Apply(std::clamp(Position(), min_, max_));
}

void TScrollBar::SetPosition(int32_t position) {
    const int32_t target = std::clamp(position, min_, max_);
    const bool moved = target != Position();
    Apply(target);
    if (moved && OnChange) OnChange();
}

void TScrollBar::SetChanges(int32_t smallChange, int32_t largeChange) {
    smallChange_ = std::max(smallChange, 1);
    largeChange_ = std::max(largeChange, 1);
    Apply(Position());
}

int TScrollBar::handle(int event) {
    if (event == FL_KEYBOARD && Fl::focus() == this) {
        int32_t target = 0;
        // Returning 0 leaves other keys, such as Tab, to the parent; a move key at the end of the
        // range is still taken, without an event.
        if (!KeyPosition(Fl::event_key(), Position(), min_, max_, smallChange_, largeChange_, target)) return 0;
        if (target != Position()) {
            Apply(target);
            if (OnScroll) OnScroll(target);
            if (OnChange) OnChange();
        }
        return 1;
    }
    if (event == FL_FOCUS || event == FL_UNFOCUS) {
        redraw();
        return Fl::visible_focus() ? 1 : 0;
    }
    if (event == FL_SHORTCUT) return 0;  // keys move only the bar that has the focus
    if (event == FL_PUSH && Fl::visible_focus()) take_focus();
    return Fl_Scrollbar::handle(event);
}

void TScrollBar::Moved(Fl_Widget* /*widget*/, void* data) {
    auto* bar = static_cast<TScrollBar*>(data);
    if (bar->OnScroll) bar->OnScroll(bar->Position());
    if (bar->OnChange) bar->OnChange();
}

int QScrollbar2::handle(int event) {
    // Set before the base class runs, since the push itself may already move the bar and fire
    // OnChange.
    if (event == FL_PUSH) released = false;
    const int handled = TScrollBar::handle(event);
    if (event == FL_RELEASE) {
        released = true;
        if (OnChange) OnChange();
    }
    return handled;
}

TTrackBar::TTrackBar(int x, int y, int w, int h) : Fl_Slider(x, y, w, h) {
    type(FL_HOR_NICE_SLIDER);
    box(FL_FLAT_BOX);
    // Rounds dragging to whole values, which Position() relies on when it cuts the toolkit's
    // double to an integer.
    step(1);
    bounds(0, 10);
    callback(Moved, this);
}

void TTrackBar::SetRange(int32_t lo, int32_t hi) {
    bounds(lo, std::max(lo, hi));
    value(std::clamp(Position(), Min(), Max()));
}

void TTrackBar::SetPosition(int32_t position) {
    const int32_t target = std::clamp(position, Min(), Max());
    const bool moved = target != Position();
    value(target);
    if (moved && OnChange) OnChange();
}

int TTrackBar::handle(int event) {
    if (event == FL_KEYBOARD && Fl::focus() == this) {
        int32_t target = 0;
        if (!KeyPosition(Fl::event_key(), Position(), Min(), Max(), lineSize, pageSize, target)) return 0;
        SetPosition(target);
        return 1;
    }
    return Fl_Slider::handle(event);
}

void TTrackBar::DrawTicks(int top, int height) {
    const int32_t span = Max() - Min();
    // A zero span would divide by zero below, and a frequency of 0 would never end the loop.
    if (span <= 0 || frequency <= 0) return;
    fl_color(active_r() ? FL_DARK3 : fl_inactive(FL_DARK3));
    // The knob's centre runs from half a knob from the left edge to half a knob from the right.
    const int knob = std::max(static_cast<int>(std::lround(slider_size() * static_cast<double>(w()))), h() / 2 + 1);
    const int left = x() + Fl::box_dx(box()) + knob / 2;
    const int width = w() - Fl::box_dw(box()) - knob;
    // Span 10, frequency 4 and width 190 give ticks 0, 76 and 152 pixels from left; the end gets
    // one only when the frequency divides the span.
    for (int64_t p = 0; p <= span; p += frequency) {
        const int tickX = left + static_cast<int>(p * width / span);
        fl_line(tickX, top, tickX, top + height);
    }
}

void TTrackBar::draw() {
    if (tickStyle == TickStyle::Hidden) {
        Fl_Slider::draw();
        return;
    }
    const bool top = tickMarks != TickMarks::BottomRight;
    const bool bottom = tickMarks != TickMarks::TopLeft;
    draw_box(box(), x(), y(), w(), h(), color());
    const int barTop = y() + (top ? kTickSpace : 0);
    const int barHeight = h() - (top ? kTickSpace : 0) - (bottom ? kTickSpace : 0);
    Fl_Slider::draw(x(), barTop, w(), barHeight);
    if (top) DrawTicks(y() + 1, kTickLength);
    if (bottom) DrawTicks(y() + h() - kTickLength - 1, kTickLength);
}

void TTrackBar::Moved(Fl_Widget* /*widget*/, void* data) {
    auto* bar = static_cast<TTrackBar*>(data);
    if (bar->OnChange) bar->OnChange();
}

int QTrackBar2::handle(int event) {
    if (event == FL_PUSH) released = false;
    const int handled = TTrackBar::handle(event);
    if (event == FL_RELEASE) {
        released = true;
        if (OnChange) OnChange();
    }
    return handled;
}

// With freeOld the pointer passed in is dead once a clone is returned; use the returned one.
QScrollbar2* CloneScrollBar2(TScrollBar* scrollBar, bool freeOld) {
    return Replace<QScrollbar2, TScrollBar>(scrollBar, freeOld, CopyScrollBar);
}

QTrackBar2* CloneTrackBar2(TTrackBar* trackBar, bool freeOld) {
    return Replace<QTrackBar2, TTrackBar>(trackBar, freeOld, CopyTrackBar);
}

}  // namespace kiv
