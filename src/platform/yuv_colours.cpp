#include "platform/yuv_colours.h"

namespace kiv {

void TakeDeclaredColours(SwsContext* scaler, const AVFrame& frame) {
    int* inverse = nullptr;
    int* table = nullptr;
    int srcFull = 0, dstFull = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(scaler, &inverse, &srcFull, &table, &dstFull, &brightness, &contrast, &saturation) < 0)
        return;
    int space = frame.colorspace;
    if (space < AVCOL_SPC_BT709 || space > AVCOL_SPC_BT2020_CL || space == AVCOL_SPC_YCGCO) space = AVCOL_SPC_BT470BG;
    if (frame.color_range != AVCOL_RANGE_UNSPECIFIED) srcFull = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(scaler, sws_getCoefficients(space), srcFull, table, dstFull, brightness, contrast,
                             saturation);
}

}  // namespace kiv
