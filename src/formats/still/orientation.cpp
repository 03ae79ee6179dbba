/*
 * Copies a stored image pixel by pixel into a new one laid out as the picture, then puts that in
 * place of the original. The copy is needed because the sides may change and stored pixels are
 * read until the last one is placed.
 */
#include "formats/still/orientation.h"

#include <cstring>

#include "foundation/errors.h"
#include "media/image.h"

namespace kiv {

bool OrientSwapsSides(int32_t orientation) { return orientation >= 5 && orientation <= 8; }

void ImgOrient(Qimg& img, int32_t orientation) {
    if (orientation <= kOrientNormal || orientation > 8) return;
    Monitored("FF_Orient.ImgOrient", [&] {
        const bool swap = OrientSwapsSides(orientation);
        const int32_t width = swap ? img.height : img.width, height = swap ? img.width : img.height;
        // Stored row and column of picture pixel (x, y); for 5 to 8 the stored row runs along x.
        const auto source = [&](int32_t x, int32_t y) -> std::pair<int32_t, int32_t> {
            // With orientation 6, a stored image 3 wide and 2 high gives a picture 2 wide and 3
            // high. Picture pixel (0, 0) comes from row 1, column 0, and (1, 0) from row 0, column
            // 0.
            switch (orientation) {
                case 2: return {y, width - 1 - x};
                case 3: return {height - 1 - y, width - 1 - x};
                case 4: return {height - 1 - y, x};
                case 5: return {x, y};
                case 6: return {width - 1 - x, y};
                case 7: return {width - 1 - x, height - 1 - y};
                default: return {x, height - 1 - y};
            }
        };
        Image out;
        _imgalloc_(*out, width, height, img.bpp, 1005, "FF_Orient.ImgOrient.img");
        std::memcpy(out->pal, img.pal, sizeof img.pal);
        const auto bypp = static_cast<size_t>(img.bypp);
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* to = ImgRow(*out, y).data();
            for (int32_t x = 0; x < width; ++x, to += bypp) {
                const auto [row, column] = source(x, y);
                std::memcpy(to, ImgRow(img, row).data() + static_cast<size_t>(column) * bypp, bypp);
            }
        }
        ImgReplace(img, out);
    });
}

}  // namespace kiv
