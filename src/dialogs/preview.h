// The frame preview: one display control inside a host panel that shows any image fitted and
// centred within the panel less a margin, reduced when it does not fit, never enlarged.
#pragma once

#include <FL/Fl_Group.H>

#include <cstdint>

#include "dialogs/display_control.h"
#include "kiv.h"

namespace kiv {

struct QPreview {
    Fl_Group* panel = nullptr;
    int32_t margin = 0;
    TDisplayControl* display = nullptr;
};

void Preview_Init(QPreview& preview, Fl_Group& panel, int32_t margin);
void Preview_SetColor(QPreview& preview, uint32_t colour);
void Preview_Show(QPreview& preview, const Qimg& img);
void Preview_Done(QPreview& preview);

}  // namespace kiv
