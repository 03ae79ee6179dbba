// Horizontal scroll bars and track bars with whole positions, and their replacements that tell
// whether the mouse has been released: OnChange fires while the user drags with released false
// and once more with released true when the button comes up.
#pragma once

#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Slider.H>

#include <cstdint>
#include <functional>

namespace kiv {

class TScrollBar : public Fl_Scrollbar {
public:
    TScrollBar(int x, int y, int w, int h);
    int handle(int event) override;

    int32_t Min() const { return min_; }
    int32_t Max() const { return max_; }
    int32_t Position() const;
    int32_t SmallChange() const { return smallChange_; }
    int32_t LargeChange() const { return largeChange_; }
    void SetRange(int32_t lo, int32_t hi);
    // A new position fires OnChange.
    void SetPosition(int32_t position);
    void SetChanges(int32_t smallChange, int32_t largeChange);

    std::function<void()> OnChange;
    std::function<void(int32_t)> OnScroll;  // the user moved the bar to the position

private:
    static void Moved(Fl_Widget* widget, void* data);
    void Apply(int32_t position);
    int32_t min_ = 0;
    int32_t max_ = 100;
    int32_t smallChange_ = 1;
    int32_t largeChange_ = 1;
};

class QScrollbar2 : public TScrollBar {
public:
    QScrollbar2(int x, int y, int w, int h) : TScrollBar(x, y, w, h) {}
    int handle(int event) override;

    bool released = true;  // no mouse button is held down on the bar
};

enum class TickStyle { Hidden, Auto };
enum class TickMarks { BottomRight, TopLeft, Both };

class TTrackBar : public Fl_Slider {
public:
    TTrackBar(int x, int y, int w, int h);
    int handle(int event) override;

    int32_t Min() const { return static_cast<int32_t>(minimum()); }
    int32_t Max() const { return static_cast<int32_t>(maximum()); }
    int32_t Position() const { return static_cast<int32_t>(value()); }
    void SetRange(int32_t lo, int32_t hi);
    // A new position fires OnChange.
    void SetPosition(int32_t position);

    TickStyle tickStyle = TickStyle::Hidden;
    TickMarks tickMarks = TickMarks::BottomRight;
    int32_t frequency = 1;  // positions from one tick mark to the next
    int32_t lineSize = 1;   // positions that an arrow key moves
    int32_t pageSize = 2;   // positions that Page Up and Page Down move

    std::function<void()> OnChange;

protected:
    void draw() override;

private:
    static void Moved(Fl_Widget* widget, void* data);
    void DrawTicks(int top, int height);
};

class QTrackBar2 : public TTrackBar {
public:
    QTrackBar2(int x, int y, int w, int h) : TTrackBar(x, y, w, h) {}
    int handle(int event) override;

    bool released = true;
};

// A replacement with the given control's bounds, events and parent, at its place in the tab
// order; the given control is destroyed when asked. Nothing else is copied. Nil on any failure.
QScrollbar2* CloneScrollBar2(TScrollBar* scrollBar, bool freeOld);
// The same for a track bar, with its tick settings.
QTrackBar2* CloneTrackBar2(TTrackBar* trackBar, bool freeOld);

}  // namespace kiv
