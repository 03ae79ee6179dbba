// Image filters: per-channel tables (gamma, brightness, contrast, white balance), saturation,
// 3 x 3 convolutions, deinterlacing, and the average of a series of frames. Each filter takes a
// source and a destination, which may be the same record, and works at 24 bits; the table filters
// and saturation treat an 8-bit image through its palette.
#pragma once

#include <cstdint>

#include "kiv.h"

namespace kiv {

// Per channel: a table filter's values are clamped to its range (gamma 0.01 to 5, brightness and
// contrast -100 to 100 percent); all values 0, or gamma all 1, copy the image.
void ImgGamma(const Qimg& src, Qimg& dst, double r, double g, double b);
void ImgBrightness(const Qimg& src, Qimg& dst, double r, double g, double b);
void ImgContrast(const Qimg& src, Qimg& dst, double r, double g, double b);
// -100 (grey) to 100 percent.
void ImgSaturation(const Qimg& src, Qimg& dst, int32_t percent);
// Scales the channels so that the colour (r, g, b), each 0 to 255, becomes white.
void ImgWhiteBalance(const Qimg& src, Qimg& dst, int32_t r, int32_t g, int32_t b);

void ImgSoften(const Qimg& src, Qimg& dst);
void ImgSharpen(const Qimg& src, Qimg& dst);
void ImgFindEdges(const Qimg& src, Qimg& dst);
void ImgEdgeEnhance(const Qimg& src, Qimg& dst);

// Field 0 keeps the even rows, any other field the odd ones; the other rows are rebuilt as copies
// of the kept row above, or, when interpolating, as the average of the kept rows around them.
void ImgDeinterlace(const Qimg& src, Qimg& dst, int32_t field, bool interpolate);

// One running average of frames for the process.
void ImgAverageClear();
// Adds an image; one of another size than the running average's is (4, 1).
void ImgAverage(const Qimg& img);
// img becomes the 24-bit average of the images added; with none added (7, 0x7FFFFFFF).
void ImgAverageGet(Qimg& img);

}  // namespace kiv
