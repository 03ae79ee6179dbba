// Small routines that the whole library shares: number and time texts, rounding and clamping,
// the tokenizer of pattern lists, fitting an image into a box, pixel fills and folders.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "kiv.h"

namespace kiv {

// x rounded to 0..10 decimals.
double RoundEx(int32_t decimals, double x);

namespace time_flags {
inline constexpr int32_t kHours = 1;      // always show the hours
inline constexpr int32_t kMinutes = 2;    // always show the minutes
inline constexpr int32_t kSeconds = 4;    // always show the seconds
inline constexpr int32_t kMillis = 8;     // always show the milliseconds
inline constexpr int32_t kNoMillis = 16;  // never show the milliseconds
}  // namespace time_flags

// "hh:mm:ss.mmm", each part shown when above 0 or forced by the flags; showing a part forces the
// smaller ones. With no part shown but the milliseconds the text starts with "0".
std::string SecToStr(int32_t flags, double seconds);

// A stopwatch.
struct TimerRec {
    double elapsed = 0;  // seconds measured by the last TimerElapsed
    uint16_t hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    std::chrono::steady_clock::time_point start{};
};
void TimerStart(TimerRec& timer);
double TimerElapsed(TimerRec& timer);

// Cuts the next piece, up to the separator, from the text at the 1-based position, which moves
// past it. False when the position did not move: the text is used up.
bool GetNextBlock(std::string_view text, std::string_view separator, std::string& piece, int32_t& position);

struct BoxFit {
    int32_t offX = 0, offY = 0, outW = 0, outH = 0;
};
// Fits w x h into a box, keeping the aspect ratio: with force the image always fills the box,
// without it only a larger image shrinks. An empty or negative box is (4, 1).
BoxFit CalcBoxResize(int32_t w, int32_t h, int32_t boxW, int32_t boxH, bool force);

// Fills count pixels from a pixel index on, clipped to the image. 8 bits take the colour's low
// byte, 15 and 16 bits its low word (a packed pixel), 24 bits the bytes of 0x00BBGGRR in that
// order, 32 bits the value unchanged.
void FillColor(Qimg& img, int64_t index, int64_t count, uint32_t colour);

// The product of the factors, or nothing when it does not fit in 64 bits. Sizes and counts that
// come from a host or a file are multiplied through this.
inline std::optional<int64_t> CheckedProduct(std::initializer_list<int64_t> factors) {
    int64_t product = 1;
    for (const int64_t f : factors)
        if (__builtin_mul_overflow(product, f, &product)) return std::nullopt;
    return product;
}

// v limited to hi first and then to lo, so lo wins when lo > hi.
int32_t ClampInt(int32_t v, int32_t lo, int32_t hi);
double ClampFloat(double x, double lo, double hi);
bool SameFloat(double a, double b);  // within 0.0001
// hi when v < lo, lo when v > hi, else v.
int32_t WrapAround(int32_t v, int32_t lo, int32_t hi);
// The nearest multiple of step, and at least one step.
int32_t DivNearest(int32_t v, int32_t step);
double DivNearestF(double step, double x);
// Fixed-point text with the given decimals, right-aligned in at least width characters.
std::string FloatToText(int32_t width, int32_t decimals, double x);
inline bool TestBits(uint32_t a, uint32_t b) { return (a & b) != 0; }
// Exchanges the lowest and the third byte: R, G, B order to B, G, R and back.
inline uint32_t SwapRB(uint32_t colour) {
    return (colour & 0xFF00FF00U) | ((colour & 0xFFU) << 16) | ((colour >> 16) & 0xFFU);
}

// The path with "/" appended, unless it is empty or ends with one.
std::string AddBS(std::string_view path);
std::string GetAppDir();      // the host program's folder, with a trailing "/"
std::string GetTempFolder();  // with a trailing "/"

}  // namespace kiv
