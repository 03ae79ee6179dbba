// How the stored rows and columns of an image stand to the picture, numbered as TIFF's Orientation
// tag numbers them: 1 rows top-down, columns left to right; 2 columns right to left; 3 both
// reversed; 4 rows bottom-up; 5 to 8 as 1, 2, 3 and 4 with rows and columns exchanged (5: the
// stored rows are the picture's columns from the left, their first pixel at the top; 6 from the
// right; 7 from the right, their first pixel at the bottom; 8 from the left, first at the bottom).
#pragma once

#include <cstdint>

#include "kiv.h"

namespace kiv {

inline constexpr int32_t kOrientNormal = 1;
inline constexpr int32_t kOrientMirrored = 2;

// Whether the picture's width is the stored height.
bool OrientSwapsSides(int32_t orientation);

// Turns the stored image into the picture; values outside 1 to 8 leave it as it is.
void ImgOrient(Qimg& img, int32_t orientation);

}  // namespace kiv
