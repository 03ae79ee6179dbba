/*
 * Small helpers for rounding and clamping, time and number texts, splitting, fitting a box,
 * filling pixels and folder names. They share no state; results come back by value or through the
 * caller's references. Those that call TraceEnter have a single exit, and a return added in
 * between would have to call TraceLeave first.
 */
#include "foundation/misc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/trace.h"
#include "platform/system_info.h"

namespace kiv {

double RoundEx(int32_t decimals, double x) {
    // One entry for each value that the clamp below lets through; table and upper bound have to
    // change together.
    static constexpr std::array<double, 11> kPowers = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    const double power = kPowers[static_cast<size_t>(ClampInt(decimals, 0, 10))];
    // In the default rounding mode halves go to the even neighbour: with 0 decimals 2.5 gives 2
    // and 3.5 gives 4.
    return std::nearbyint(x * power) / power;
}

std::string SecToStr(int32_t flags, double seconds) {
    TraceEnter("MiscProcs.SecToStr");
    // At most 2^63 seconds, so that the whole seconds fit their integer.
    const double total = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 9.2e18) : 0.0;
    // NaN, infinite and negative input has become 0 here. 3725.5 seconds split into 1 hour, 2
    // minutes, 5 seconds and 500 milliseconds.
    const auto whole = static_cast<uint64_t>(total);
    const uint64_t hours = whole / 3600;
    const uint64_t minutes = whole / 60 % 60;
    const uint64_t secs = whole % 60;
    // Cut off, not rounded, so that 0.9999 gives 999 and never a carry into the seconds.
    const auto millis = static_cast<uint64_t>((total - static_cast<double>(whole)) * 1000);
    std::string text;
    auto append = [&text](uint64_t value, int32_t code) {
        if (!text.empty()) text += ':';
        text += NumToStr(value, code);
    };
    // Once a unit is written the smaller ones follow even when 0; otherwise 1 hour and 5 seconds
    // would read like 1 minute and 5 seconds.
    bool force = false;
    if (hours > 0 || TestBits(flags, time_flags::kHours)) {
        append(hours, 202);
        force = true;
    }
    if (minutes > 0 || force || TestBits(flags, time_flags::kMinutes)) {
        append(minutes, 202);
        force = true;
    }
    if (secs > 0 || force || TestBits(flags, time_flags::kSeconds)) append(secs, 202);
    // kNoMillis wins over kMillis. Zero seconds without flags give an empty text.
    if (!TestBits(flags, time_flags::kNoMillis) && (millis > 0 || TestBits(flags, time_flags::kMillis))) {
        if (text.empty()) text = "0";
        text += "." + NumToStr(millis, 203);
    }
    TraceLeave();
    return text;
}

void TimerStart(TimerRec& timer) { timer.start = std::chrono::steady_clock::now(); }

// The start stays as it is, so repeated calls all measure from the same TimerStart.
double TimerElapsed(TimerRec& timer) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - timer.start).count();
    timer.milliseconds = static_cast<uint16_t>(ms % 1000);
    timer.seconds = static_cast<uint16_t>(ms / 1000 % 60);
    timer.minutes = static_cast<uint16_t>(ms / 60000 % 60);
    // Capped, because a larger count would wrap around in 16 bits.
    timer.hours = static_cast<uint16_t>(std::min<int64_t>(ms / 3600000, UINT16_MAX));
    timer.elapsed = static_cast<double>(ms) * 0.001;
    return timer.elapsed;
}

// position counts from 1. For "a,b" the calls give "a" and position 3, then "b" and position 4,
// then false, as position no longer advances. An empty piece after a trailing separator also comes
// with false, so a loop on the result does not see it.
bool GetNextBlock(std::string_view text, std::string_view separator, std::string& piece, int32_t& position) {
    TraceEnter("MiscProcs.GetNextBlock");
    const int32_t start = std::max(position, 1);
    const auto from = static_cast<size_t>(start - 1);
    const size_t found = separator.empty() || from > text.size() ? std::string_view::npos : text.find(separator, from);
    if (found != std::string_view::npos) {
        piece = text.substr(from, found - from);
        position = static_cast<int32_t>(found + separator.size()) + 1;
    } else {
        // substr throws when it starts beyond the end, hence the test.
        piece = from < text.size() ? text.substr(from) : std::string_view();
        position = static_cast<int32_t>(text.size()) + 1;
    }
    TraceLeave();
    return position > start;
}

BoxFit CalcBoxResize(int32_t w, int32_t h, int32_t boxW, int32_t boxH, bool force) {
    TraceEnter("MiscProcs.CalcBoxResize");
    BoxFit fit{0, 0, w, h};
    if (w == 0 || h == 0) {
        fit = BoxFit{0, 0, boxW, boxH};
    } else if (!force && w > 0 && h > 0 && w <= boxW && h <= boxH) {
        // An image that fits keeps its size and is centred: 320 x 200 in 640 x 480 gets offsets
        // 160 and 140.
        fit.offX = (boxW - w) / 2;
        fit.offY = (boxH - h) / 2;
    } else {
        const double rx = static_cast<double>(boxW) / w;
        const double ry = static_cast<double>(boxH) / h;
        if (!(rx > 0) || !(ry > 0)) SetError(GeneralError::OutOfRange);
        // The smaller ratio decides, so that both sides fit. 1600 x 900 in 800 x 600 has 0.5
        // against 0.67 and becomes 800 x 450 with offY 75.
        if (rx < ry) {
            fit.outW = boxW;
            fit.outH = static_cast<int32_t>(h * rx);
        } else {
            fit.outH = boxH;
            fit.outW = static_cast<int32_t>(w * ry);
        }
        // The cut-off can reach 0: 1000 x 1 in 100 x 100 gives a height of 0.1, which is raised to
        // 1.
        fit.outW = std::max(fit.outW, 1);
        fit.outH = std::max(fit.outH, 1);
        fit.offX = std::abs(boxW - fit.outW) / 2;
        fit.offY = std::abs(boxH - fit.outH) / 2;
    }
    TraceLeave();
    return fit;
}

void FillColor(Qimg& img, int64_t index, int64_t count, uint32_t colour) {
    TraceEnter("MiscProcs.FillColor");
    const int64_t pixels = static_cast<int64_t>(img.width) * img.height;
    const int64_t first = std::clamp<int64_t>(index, 0, pixels);
    // What was cut off before the first pixel is taken from the count: index -5 with count 10
    // fills pixels 0 to 4.
    const int64_t n = std::clamp<int64_t>(count - (first - index), 0, pixels - first);
    if (img.data != nullptr && n > 0) {
        // Counts in pixels across the whole image, so rows have to follow one another without
        // padding.
        uint8_t* p = img.data + first * img.bypp;
        switch (img.bpp) {
            case 8: std::memset(p, static_cast<int>(colour & 0xFF), static_cast<size_t>(n)); break;
            case 15:
            case 16:
                for (int64_t i = 0; i < n; ++i, p += 2) {
                    p[0] = static_cast<uint8_t>(colour);
                    p[1] = static_cast<uint8_t>(colour >> 8);
                }
                break;
            case 24:
                for (int64_t i = 0; i < n; ++i, p += 3) {
                    p[0] = static_cast<uint8_t>(colour >> 16);
                    p[1] = static_cast<uint8_t>(colour >> 8);
                    p[2] = static_cast<uint8_t>(colour);
                }
                break;
            case 32:
                // memcpy puts no demand on the alignment of p.
                for (int64_t i = 0; i < n; ++i, p += 4) std::memcpy(p, &colour, 4);
                break;
            default: break;
        }
    }
    TraceLeave();
}

// Unlike std::clamp this is also defined for lo > hi, where lo wins.
int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return std::max(std::min(v, hi), lo); }
double ClampFloat(double x, double lo, double hi) { return std::max(std::min(x, hi), lo); }
bool SameFloat(double a, double b) { return std::fabs(a - b) <= 0.0001; }

// Jumps to the opposite bound and is no modulo: 12 in 0 to 9 gives 0, not 2.
int32_t WrapAround(int32_t v, int32_t lo, int32_t hi) {
    if (v < lo) return hi;
    if (v > hi) return lo;
    return v;
}

int32_t DivNearest(int32_t v, int32_t step) {
    if (step <= 0) return v;
    // 10 with step 4 gives 12 / 4 * 4 = 12; 1 gives 0 and is raised to 4 below. The 64-bit sum
    // cannot overflow.
    const int64_t nearest = (static_cast<int64_t>(v) + step / 2) / step * step;
    return static_cast<int32_t>(std::max<int64_t>(nearest, step));
}

// Takes the step first, the other way round from DivNearest. Step 0.5 and 1.3 give 1.5.
double DivNearestF(double step, double x) {
    const double nearest = std::trunc((x + step / 2) / step) * step;
    // Written so that a NaN, as from a step of 0, fails the test and gives step.
    return nearest >= step ? nearest : step;
}

std::string FloatToText(int32_t width, int32_t decimals, double x) {
    // Enough for the longest result: sign, 309 digits, point, 18 decimals and the end mark make
    // 330.
    char text[352];
    std::snprintf(text, sizeof text, "%*.*f", std::clamp(width, 0, 64), std::clamp(decimals, 0, 18), x);
    return text;
}

std::string AddBS(std::string_view path) {
    std::string result(path);
    // An empty path stays empty, as "/" alone would name the root.
    if (!result.empty() && result.back() != '/') result += '/';
    return result;
}

std::string GetAppDir() {
    TraceEnter("winutils.GetAppDir");
    const std::string path = ExecutablePath();
    // Keeps the last slash. Without any slash npos + 1 is 0 and the folder is empty.
    std::string folder = path.substr(0, path.find_last_of('/') + 1);
    TraceLeave();
    return folder;
}

std::string GetTempFolder() {
    TraceEnter("winutils.GetTempFolder");
    std::string folder = AddBS(TempFolder());
    TraceLeave();
    return folder;
}

}  // namespace kiv
