/*
 * Keeps one display control in a host panel and, for each image, works out the fitted box, moves
 * the control there and hands it the image or a reduced copy. Preview_Init comes first and
 * Preview_Done last.
 */
#include "dialogs/preview.h"

#include "foundation/errors.h"
#include "foundation/misc.h"
#include "media/geometry.h"
#include "media/image.h"

namespace kiv {

void Preview_Init(QPreview& preview, Fl_Group& panel, int32_t margin) {
    preview.panel = &panel;
    preview.margin = margin;
    preview.display = Display_Create_VCL(panel, margin, margin, 4, 4);
    Preview_SetColor(preview, 0);
}

void Preview_SetColor(QPreview& preview, uint32_t colour) { Display_SetColor(preview.display, colour); }

void Preview_Show(QPreview& preview, const Qimg& img) {
    if (img.width == 0 || img.height == 0 || preview.panel == nullptr) return;
    Monitored("CtlPreview.Preview_Show", [&] {
        // A 320 x 240 panel with margin 10 leaves a box of 300 x 220; a fit of 300 x 200 at offset
        // (0, 10) then puts the display at (10, 20).
        const BoxFit fit = CalcBoxResize(img.width, img.height, preview.panel->w() - 2 * preview.margin,
                                         preview.panel->h() - 2 * preview.margin, false);
        Image reduced;
        const bool resize = fit.outW != img.width || fit.outH != img.height;
        if (resize) ImgResize(img, *reduced, fit.outW, fit.outH);
        Display_SetBounds(preview.display, preview.margin + fit.offX, preview.margin + fit.offY, fit.outW, fit.outH);
        Display_ShowImg(preview.display, resize ? *reduced : img);
    });
}

void Preview_Done(QPreview& preview) {
    Display_Free(preview.display);
    preview.display = nullptr;
}

}  // namespace kiv
