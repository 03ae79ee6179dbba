/*
 * Compares the sizes a header claims with what memory limits and the stored bytes allow, using
 * 64-bit arithmetic that saturates at kAll instead of wrapping round.
 */
#include "formats/ff_bounds.h"

#include <limits>

namespace kiv {
namespace {

constexpr int64_t kAll = std::numeric_limits<int64_t>::max();

// a x b, or kAll when that cannot be held.
int64_t Times(int64_t a, int64_t b) {
    int64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? kAll : product;
}

int64_t Plus(int64_t a, int64_t b) {
    int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? kAll : sum;
}

}  // namespace

bool FFDescribable(int64_t width, int64_t height, int64_t frames, int64_t stored, Expansion most) {
    if (width < 1 || height < 1 || frames < 1) return true;
    if (stored < 0 || most.bytes < 1) return false;
    const int64_t asked = Times(Times(width, height), frames);
    // Whole groups and the remainder are scaled separately to keep products small: 10 bytes at
    // 8192 pixels per 3 give 3 * 8192 + 8192 / 3 = 27306.
    const int64_t described =
        Plus(most.fixed, Plus(Times(stored / most.bytes, most.pixels), stored % most.bytes * most.pixels / most.bytes));
    return asked <= described;
}

void FFCheckFrame(int64_t width, int64_t height, int32_t bypp) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (width < 1 || height < 1 || width > kMax || height > kMax) SetError(GeneralError::OutOfRange);
    // The limits above keep width * height within 64 bits, and testing bypp first avoids a
    // division by zero.
    if (bypp < 1 || width * height > kMax / bypp) SetError(MemoryError::InvalidRequest);
}

}  // namespace kiv
