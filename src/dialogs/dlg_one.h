// The slider dialog: one number between a minimum and a maximum.
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

struct QdlgOneData {
    std::string caption;
    std::string title;  // the caption of the frame around the slider
    double min = 0;
    double max = 100;
    double step = 1;
    double pageStep = 1;
    int32_t decimals = 0;
    double value = 0;
};

// True when the user pressed OK; then value holds the choice.
bool DlgOne(QdlgOneData& data);

}  // namespace kiv
