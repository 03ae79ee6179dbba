// A control that owns a copy of an image and paints it at its own size from its top-left corner;
// without an image it is filled with its background colour. Its users size it to the image.
#pragma once

#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include <cstdint>

#include "kiv.h"

namespace kiv {

class TDisplayControl : public Fl_Widget {
public:
    TDisplayControl(int x, int y, int w, int h);
    ~TDisplayControl() override;
    TDisplayControl(const TDisplayControl&) = delete;
    TDisplayControl& operator=(const TDisplayControl&) = delete;

    Qimg& image() { return image_; }
    const Qimg& image() const { return image_; }

protected:
    void draw() override;

private:
    Qimg image_{};
};

bool IsImgValid(const Qimg& img);

// Positions are relative to the parent's top-left corner.
TDisplayControl* Display_Create_VCL(Fl_Group& parent, int32_t x, int32_t y, int32_t width, int32_t height);
void Display_SetBounds(TDisplayControl* control, int32_t x, int32_t y, int32_t width, int32_t height);
// colour is 0x00BBGGRR.
void Display_SetColor(TDisplayControl* control, uint32_t colour);
void Display_ShowImg(TDisplayControl* control, const Qimg& img);
void Display_Free(TDisplayControl* control);

}  // namespace kiv
