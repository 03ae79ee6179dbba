#include "platform/yuv_colours.h"

#include <cstring>

namespace kiv {
namespace {

// What the stream declares, which may lie outside the enum's values (eight bits of matrix
// coefficients): read as the integer it is, since a load of the enum itself would be undefined.
template <class Enum>
int Declared(const Enum& field) {
    static_assert(sizeof(Enum) == sizeof(int));
    int value = 0;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

}  // namespace

void TakeDeclaredColours(SwsContext* scaler, const AVFrame& frame) {
    int* inverse = nullptr;
    int* table = nullptr;
    int srcFull = 0, dstFull = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(scaler, &inverse, &srcFull, &table, &dstFull, &brightness, &contrast, &saturation) < 0)
        return;
    int space = Declared(frame.colorspace);
    if (space < AVCOL_SPC_BT709 || space > AVCOL_SPC_BT2020_CL || space == AVCOL_SPC_YCGCO) space = AVCOL_SPC_BT470BG;
    const int range = Declared(frame.color_range);
    if (range != AVCOL_RANGE_UNSPECIFIED) srcFull = range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(scaler, sws_getCoefficients(space), srcFull, table, dstFull, brightness, contrast,
                             saturation);
}

}  // namespace kiv
