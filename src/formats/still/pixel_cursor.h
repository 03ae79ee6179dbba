// Walks an image's pixels in the order a file stores them: row after row, from the top down or,
// for a bottom-up file, from the bottom up. Decoders write through it and stop when it is full.
#pragma once

#include <cstdint>

#include "kiv.h"

namespace kiv {

class PixelCursor {
public:
    PixelCursor(Qimg& img, bool bottomUp) : img_(img), bottomUp_(bottomUp) { Seek(0, 0); }

    bool Full() const { return row_ >= img_.height; }
    int32_t Row() const { return row_; }
    int32_t Col() const { return col_; }
    // The next pixel, nullptr when the image is full.
    uint8_t* Next() {
        if (Full()) return nullptr;
        uint8_t* pixel = rowStart_ + static_cast<size_t>(col_) * static_cast<size_t>(img_.bypp);
        if (++col_ == img_.width) Seek(row_ + 1, 0);
        return pixel;
    }
    // Moves to a stored row and column; a column beyond the row's end moves to the next row.
    void Seek(int64_t row, int64_t col) {
        if (col >= img_.width) {
            row += col / img_.width;
            col %= img_.width;
        }
        row_ = row >= img_.height ? img_.height : static_cast<int32_t>(row);
        col_ = static_cast<int32_t>(col);
        if (Full()) return;
        const int32_t y = bottomUp_ ? img_.height - 1 - row_ : row_;
        rowStart_ =
            img_.data + static_cast<size_t>(y) * static_cast<size_t>(img_.width) * static_cast<size_t>(img_.bypp);
    }

private:
    Qimg& img_;
    bool bottomUp_;
    int32_t row_ = 0;
    int32_t col_ = 0;
    uint8_t* rowStart_ = nullptr;
};

}  // namespace kiv
