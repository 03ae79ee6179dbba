// The colours of a decoded YCbCr picture as its stream declares them.
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace kiv {

// Sets the scaler to turn the frame's YCbCr into RGB by the matrix and the range that the picture
// declares; one that declares none, or one that has no matrix of its own, is taken as BT.601, as
// ffmpeg's scaler takes it. A scaler from RGB is left as it is.
void TakeDeclaredColours(SwsContext* scaler, const AVFrame& frame);

}  // namespace kiv
