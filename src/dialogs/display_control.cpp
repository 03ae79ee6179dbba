/*
 * Shows an image inside a dialog by feeding its rows, converted to the toolkit's byte order, to
 * the drawing call. The Display_ functions are the way in for callers: they translate positions
 * relative to the parent into window coordinates, swap the image and request the redraw. The
 * control owns its image and its parent group owns the control, so Display_Free takes it out of
 * the group before deleting it.
 */
#include "dialogs/display_control.h"

#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <utility>

#include "foundation/errors.h"
#include "media/image.h"

namespace kiv {
namespace {

Fl_Color ToFlColor(uint32_t colour) {
    int32_t r = 0, g = 0, b = 0;
    SplitRGB(colour, r, g, b);
    return fl_rgb_color(static_cast<uchar>(r), static_cast<uchar>(g), static_cast<uchar>(b));
}

// One stretch of a row as red, green, blue bytes for the toolkit.
void RowToRgb(void* data, int x, int y, int w, uchar* out) {
    const Qimg& img = *static_cast<const Qimg*>(data);
    // The toolkit may ask for part of a row, so the source starts x pixels in, at bypp bytes each.
    const uint8_t* src = ImgRow(img, y).data() + static_cast<size_t>(x) * static_cast<size_t>(img.bypp);
    const auto count = static_cast<size_t>(w);
    switch (img.bpp) {
        case 8:
            // An 8-bit pixel is an index into the palette, which holds three bytes for each
            // colour: index 5 starts at byte 15.
            for (size_t i = 0; i < count; ++i) std::copy_n(img.pal + size_t{3} * src[i], 3, out + 3 * i);
            break;
        case 15: Conv15To24(w, out, src); break;
        case 16: Conv16To24(w, out, src); break;
        case 24: std::copy_n(src, 3 * count, out); break;
        default: Conv32To24(w, out, src); break;
    }
    // The rows and the palette have blue first, the toolkit wants red first: 10, 20, 30 becomes
    // 30, 20, 10.
    for (size_t i = 0; i < count; ++i) std::swap(out[3 * i], out[3 * i + 2]);
}

// The toolkit places children in window coordinates; a window's children start at its corner.
int OriginX(Fl_Group& parent) { return parent.as_window() != nullptr ? 0 : parent.x(); }
int OriginY(Fl_Group& parent) { return parent.as_window() != nullptr ? 0 : parent.y(); }

}  // namespace

TDisplayControl::TDisplayControl(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
    box(FL_FLAT_BOX);
    color(FL_BLACK);
}

TDisplayControl::~TDisplayControl() { ImgFree(image_); }

void TDisplayControl::draw() {
    if (!IsImgValid(image_)) {
        fl_rectf(x(), y(), w(), h(), color());
        return;
    }
    // Cuts off what an image larger than the control would draw over its neighbours.
    fl_push_clip(x(), y(), w(), h());
    fl_draw_image(RowToRgb, &image_, x(), y(), image_.width, image_.height, 3);
    fl_pop_clip();
}

bool IsImgValid(const Qimg& img) { return ImgIsAllocated(img) && img.width > 0 && img.height > 0; }

TDisplayControl* Display_Create_VCL(Fl_Group& parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    // In a panel at (100, 50) the position (10, 10) becomes (110, 60); directly in a window it
    // stays (10, 10).
    auto* control = new TDisplayControl(OriginX(parent) + x, OriginY(parent) + y, width, height);
    parent.add(control);
    Display_SetColor(control, 0);
    control->redraw();
    return control;
}

void Display_SetBounds(TDisplayControl* control, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (control == nullptr) return;
    Fl_Group* parent = control->parent();
    const int px = parent != nullptr ? OriginX(*parent) : 0;
    const int py = parent != nullptr ? OriginY(*parent) : 0;
    if (parent != nullptr) parent->redraw();  // the old bounds show the panel again
    control->resize(px + x, py + y, width, height);
    control->redraw();
}

void Display_SetColor(TDisplayControl* control, uint32_t colour) {
    if (control == nullptr) return;
    control->color(ToFlColor(colour));
    control->redraw();
}

void Display_ShowImg(TDisplayControl* control, const Qimg& img) {
    if (control == nullptr) return;
    Monitored("CtlDisplay.Display_ShowImg", [&] {
        // The copy is complete before the control's image is touched, and the caller keeps its
        // own.
        Image copy;
        ImgCopy(img, *copy);
        ImgReplace(control->image(), copy);
        control->show();
        control->redraw();
    });
}

// The pointer must not be used after this call. Null is accepted and does nothing.
void Display_Free(TDisplayControl* control) {
    if (control == nullptr) return;
    if (Fl_Group* parent = control->parent()) parent->remove(control);
    delete control;
}

}  // namespace kiv
