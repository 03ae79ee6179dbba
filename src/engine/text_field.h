// Texts copied into the fixed fields of the structures that the host allocates.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace kiv {

// Cut to fit the field with its terminating zero.
template <size_t N>
void CopyText(char (&field)[N], std::string_view text) {
    const size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace kiv
