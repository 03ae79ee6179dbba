/*
 * Changes the colours of an image or rebuilds its interlaced rows. Gamma, brightness and contrast
 * go through AutoTune_, which builds a 256-byte table per channel and joins the three into one
 * block; white balance fills such a block itself, and both paths end in ApplyTables. Saturation
 * needs the three channels of a pixel together, so it works pixel by pixel with a table of scaled
 * distances. The pixel work runs in lambdas given to ImgApply, whose work record tells them the
 * buffers, the count and the pixel size. Settings that change nothing end in ImgCopy instead.
 */
#include "media/filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"
#include "media/image.h"
#include "media/image_op.h"

namespace kiv {

namespace {

using Table = std::array<uint8_t, 256>;
using TableBuilder = void (*)(double v, Table& t);

// The offset is cut towards zero, so 50 percent gives 127, and 200 becomes 327, held at 255. Only
// the end that the shift can pass is clamped, which is enough while v stays within -100 to 100.
void BrightnessTable(double v, Table& t) {
    const auto off = static_cast<int32_t>(v * 255 * 0.01);
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t x = v == 0.0 ? i : v > 0.0 ? std::min(i + off, 255) : std::max(i + off, 0);
        t[i] = static_cast<uint8_t>(x);
    }
}

// Pushes values away from the middle for v above 0 and towards it for v below 0. The dark half is
// measured from 127 and the light half from 128. At 50, k is 128 / 64.5 cut to 1, so 100 becomes
// 100 - (13 + 1) = 86 and 200 becomes 200 + 36 + 1 = 237.
void ContrastTable(double v, Table& t) {
    const int32_t a = std::abs(static_cast<int32_t>(v));
    // Needs a magnitude of at most 100: the divisor is about 1 there and would be negative at 101.
    const auto k = static_cast<int32_t>(128 / (128 - a * 127 * 0.01));
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t spread = i < 128 ? std::abs(i - 127) * a / 100 : (i - 128) * a / 100;
        int32_t x = i;
        if (v > 0.0) {
            x = i < 128 ? std::max(0, i - (spread + k)) : std::min(255, i + spread + k);
        } else if (v < 0.0) {
            // Lower contrast stops at 128 from either side, so the two halves cannot cross.
            x = i < 128 ? std::min(128, i + spread + k) : std::max(128, i - (spread + k));
        }
        t[i] = static_cast<uint8_t>(x);
    }
}

// ln(i / 255) for i = 1..254, made once.
const std::array<double, 256>& GammaLogs() {
    static const std::array<double, 256> logs = [] {
        std::array<double, 256> l{};
        // Entry 0 is skipped because ln(0) is not finite; GammaTable sets both ends itself.
        for (int i = 1; i < 255; ++i) l[i] = std::log(i / 255.0);
        return l;
    }();
    return logs;
}

// Computes 255 * (i / 255)^(1 / g) through the logarithms, so g above 1 brightens: at g = 2, 64
// becomes 128. g must not be 0, which the clamp in AutoTune_ ensures.
void GammaTable(double g, Table& t) {
    const auto& logs = GammaLogs();
    t[0] = 0;
    t[255] = 255;
    // nearbyint rounds halves to even.
    for (int i = 1; i < 255; ++i) t[i] = static_cast<uint8_t>(std::nearbyint(255 * std::exp(logs[i] * (1 / g))));
}

// Three tables in the order that ImgApplyLuts takes: red, green, blue.
using Luts = std::array<uint8_t, 768>;

void ApplyTables(ImgOp op, const Qimg& src, Qimg& dst, const Luts& luts) {
    ImgApply(op, src, dst, [&](const ImgOpWork& work) {
        ImgApplyLuts(work.pixelBytes, work.count, luts.data(), work.dstData, work.srcData);
    });
}

void AutoTune_(ImgOp op, const Qimg& src, Qimg& dst, TableBuilder build, double r, double g, double b) {
    Monitored("Impress.AutoTune_", [&] {
        // Three zeros mean no change even for gamma, whose range starts at 0.01. A single 0 beside
        // other gamma values is clamped to 0.01 instead.
        const bool neutral =
            (r == 0.0 && g == 0.0 && b == 0.0) || (op == ImgOp::Gamma && r == 1.0 && g == 1.0 && b == 1.0);
        if (neutral) {
            ImgCopy(src, dst);
            return;
        }
        ImgOpInfo info;
        ImgInfo(info, op);
        Luts luts;
        const double values[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
            const ImgOpParam& range = info.params[c];
            Table t;
            // A value that is not a number would make the tables undefined; it counts as neutral.
            build(std::isnan(values[c]) ? range.neutral : std::clamp(values[c], range.min, range.max), t);
            // Channel c fills the 256 bytes from 256 * c, the place where ApplyLuts_ looks for it.
            std::memcpy(luts.data() + ptrdiff_t{256} * c, t.data(), t.size());
        }
        ApplyTables(op, src, dst, luts);
    });
}

// The channels of a pixel from the greatest to the least; in a tie blue ranks above green and
// green above red.
void Rank(uint8_t* px, uint8_t*& max, uint8_t*& mid, uint8_t*& min) {
    std::array<uint8_t*, 3> channels{px, px + 1, px + 2};
    // The factor 4 lets the value outweigh the tie-breaker of 2, 1 or 0. Blue 10, green 10, red 5
    // give the keys 42, 41 and 20.
    const auto key = [px](const uint8_t* c) { return *c * 4 + 2 - (c - px); };
    std::sort(channels.begin(), channels.end(), [&](const uint8_t* a, const uint8_t* b) { return key(a) < key(b); });
    min = channels[0];
    mid = channels[1];
    max = channels[2];
}

// Widens the distance between the least and greatest channel by d, half at each end, and keeps the
// middle one in proportion. At 50 percent, 100, 150, 200 become 75, 150, 225. A grey pixel has
// distance 0 and stays as it is.
void Saturate(uint8_t* px, const Table& d) {
    uint8_t *max, *mid, *min;
    Rank(px, max, mid, min);
    const int32_t lo = *min, hi = *max, middle = *mid;
    const int32_t h = d[hi - lo] / 2;
    const int32_t newMin = std::max(lo - h, 0);
    *min = static_cast<uint8_t>(newMin);
    *max = static_cast<uint8_t>(std::min(hi + h, 255));
    *mid = static_cast<uint8_t>(std::min(newMin + (middle - lo) + d[middle - lo], 255));
}

// Moves each channel towards the mean by d of its distance: at -50 percent, 100, 150, 200 become
// 125, 150, 175. At -100 d[x] is x, so all three land on the mean.
void Desaturate(uint8_t* px, const Table& d) {
    const int32_t m = (px[0] + px[1] + px[2]) / 3;
    for (int c = 0; c < 3; ++c) {
        const int32_t v = px[c];
        px[c] = static_cast<uint8_t>(v >= m ? v - d[v - m] : v + d[m - v]);
    }
}

}  // namespace

void ImgGamma(const Qimg& src, Qimg& dst, double r, double g, double b) {
    Monitored("Impress.ImgGamma", [&] { AutoTune_(ImgOp::Gamma, src, dst, GammaTable, r, g, b); });
}

void ImgBrightness(const Qimg& src, Qimg& dst, double r, double g, double b) {
    Monitored("Impress.ImgBrightness", [&] { AutoTune_(ImgOp::Brightness, src, dst, BrightnessTable, r, g, b); });
}

void ImgContrast(const Qimg& src, Qimg& dst, double r, double g, double b) {
    Monitored("Impress.ImgContrast", [&] { AutoTune_(ImgOp::Contrast, src, dst, ContrastTable, r, g, b); });
}

void ImgSaturation(const Qimg& src, Qimg& dst, int32_t percent) {
    Monitored("Impress.ImgSaturation", [&] {
        if (percent == 0) {
            ImgCopy(src, dst);
            return;
        }
        const int32_t p = std::clamp(percent, -100, 100);
        Table d;
        // d[x] is the given share of a distance x; with p limited to 100 it cannot exceed x and
        // fits a byte.
        for (int32_t x = 0; x < 256; ++x) d[x] = static_cast<uint8_t>(std::abs(p) * x / 100);
        ImgApply(ImgOp::Saturation, src, dst, [&](const ImgOpWork& work) {
            // Both pixel routines change their pixel in place, so a separate destination first
            // needs the source bytes.
            if (work.dstData != work.srcData) std::memcpy(work.dstData, work.srcData, static_cast<size_t>(work.srcLen));
            uint8_t* px = work.dstData;
            for (int64_t i = 0; i < work.count; ++i, px += 3) {
                if (p > 0) {
                    Saturate(px, d);
                } else {
                    Desaturate(px, d);
                }
            }
        });
    });
}

void ImgWhiteBalance(const Qimg& src, Qimg& dst, int32_t r, int32_t g, int32_t b) {
    Monitored("Impress.ImgWhiteBalance", [&] {
        if (r == 255 && g == 255 && b == 255) {
            ImgCopy(src, dst);
            return;
        }
        // Values beyond the range would scale by a negative or unbounded factor.
        const int32_t values[3] = {std::clamp(r, 1, 255), std::clamp(g, 1, 255), std::clamp(b, 1, 255)};
        const double m = *std::max_element(values, values + 3);
        // A third of the mean shortfall, taken off every channel after scaling. For (250, 200,
        // 250) it is 50 / 9, about 5.6; green 200 scales to 250 and red 250 stays 250, so that
        // colour comes out as 244 in all three channels.
        const double s = ((m - values[0]) + (m - values[1]) + (m - values[2])) / 9;
        Luts luts;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) {
                const double scaled = std::clamp(i * m / values[c], 0.0, 255.0);
                luts[256 * c + i] = static_cast<uint8_t>(std::clamp(scaled - s, 0.0, 255.0));
            }
        ApplyTables(ImgOp::WhiteBalance, src, dst, luts);
    });
}

void ImgDeinterlace(const Qimg& src, Qimg& dst, int32_t field, bool interpolate) {
    Monitored("Impress.ImgDeinterlace", [&] {
        ImgOpInfo info;
        ImgInfo(info, ImgOp::Deinterlace);
        // Copying whole rows works at any depth. Averaging needs bytes that are channel values,
        // not palette indexes or packed words, so interpolation keeps the 24-bit default.
        if (!interpolate) ImgInfoSetBpp(info, 0, 0);
        ImgApply(info, src, dst, src.width, src.height, [&](const ImgOpWork& work) {
            if (work.dstData != work.srcData) std::memcpy(work.dstData, work.srcData, static_cast<size_t>(work.srcLen));
            const int64_t height = work.dstHeight;
            const int64_t length = work.dstRow;
            const auto row = [&](int64_t y) { return work.dstData + y * length; };
            // With the odd rows kept, row 0 has no row above it and takes row 1.
            if (field != 0 && height > 1) std::memcpy(row(0), row(1), static_cast<size_t>(length));
            // Reads only kept rows and writes only the others, so in-place work is not disturbed.
            // With 5 rows and field 1, row 2 is the average of 1 and 3, and row 4, with nothing
            // below, copies row 3.
            for (int64_t y = field == 0 ? 1 : 2; y < height; y += 2) {
                const uint8_t* above = row(y - 1);
                uint8_t* out = row(y);
                if (interpolate && y + 1 < height) {
                    const uint8_t* below = row(y + 1);
                    for (int64_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>((above[i] + below[i]) >> 1);
                } else {
                    std::memcpy(out, above, static_cast<size_t>(length));
                }
            }
        });
    });
}

}  // namespace kiv
