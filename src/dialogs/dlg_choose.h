// The choice dialog: one of up to 16 named values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kiv {

inline constexpr int32_t kChooseSlots = 17;
inline constexpr int32_t kChooseShown = 16;

struct QdlgChooseData {
    std::string caption;
    int32_t count = 0;  // rows shown, 1..16
    std::array<std::string, kChooseSlots> items;
    std::array<int32_t, kChooseSlots> values{};
    int32_t value = 0;
};

// True when the user pressed OK; then value holds the chosen row's value. The count is clamped
// to 1..16 in the record.
bool DlgChoose(QdlgChooseData& data);

}  // namespace kiv
