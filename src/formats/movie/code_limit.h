// The movie coders give up when their code would exceed 95 % of what they code, and store the
// data raw instead.
#pragma once

#include <cstdint>

namespace kiv {

// 95 % of total, rounded to the nearest integer, halves to even.
constexpr int64_t CodeLimit(int64_t total) {
    const int64_t scaled = total * 95;
    int64_t limit = scaled / 100;
    const int64_t rest = scaled % 100;
    if (rest > 50 || (rest == 50 && (limit & 1) != 0)) ++limit;
    return limit;
}

}  // namespace kiv
