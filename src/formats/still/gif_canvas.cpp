#include "formats/still/gif_canvas.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/still/gif_lzw.h"

namespace kiv {
namespace {

constexpr int32_t kRestoreBackground = 2;
constexpr int32_t kRestorePrevious = 3;

// Interlaced rows come in four passes: every 8th row from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1.
struct InterlaceRows {
    static constexpr int32_t kStart[4] = {0, 4, 2, 1};
    static constexpr int32_t kStep[4] = {8, 8, 4, 2};
    int32_t height;
    int32_t pass = 0;
    int32_t row = 0;
    explicit InterlaceRows(int32_t h) : height(h) { Settle(); }
    void Next() {
        row += kStep[pass];
        Settle();
    }
    void Settle() {
        while (pass < 4 && row >= height) {
            ++pass;
            if (pass < 4) row = kStart[pass];
        }
    }
};

// Runs through the rectangle's rows of the canvas.
template <class RowOp>
void ForRows(GifCanvas& canvas, const GifRect& r, RowOp op) {
    for (int32_t y = 0; y < r.height; ++y) {
        uint8_t* row = canvas.pixels.data() + (int64_t{r.top} + y) * canvas.width + r.left;
        op(std::span(row, static_cast<size_t>(r.width)), y);
    }
}

// The same rows of the canvas's clear marks.
template <class RowOp>
void ForClearRows(GifCanvas& canvas, const GifRect& r, RowOp op) {
    for (int32_t y = 0; y < r.height; ++y) {
        uint8_t* row = canvas.clear.data() + (int64_t{r.top} + y) * canvas.width + r.left;
        op(std::span(row, static_cast<size_t>(r.width)), y);
    }
}

uint32_t Colour(const GifPalette& palette, size_t i) {
    return uint32_t{palette[3 * i]} | uint32_t{palette[3 * i + 1]} << 8 | uint32_t{palette[3 * i + 2]} << 16;
}

// The entry nearest to a colour, other than the one left out; blue, green and red weigh 121,
// 3481 and 900, as everywhere in palette work.
size_t Nearest(const GifPalette& palette, uint32_t colour, int32_t leftOut) {
    constexpr int64_t kWeight[3] = {121, 3481, 900};
    size_t best = 0;
    int64_t bestDistance = -1;
    for (size_t i = 0; i < 256; ++i) {
        if (static_cast<int32_t>(i) == leftOut) continue;
        int64_t distance = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int64_t d = int64_t{palette[3 * i + c]} - ((colour >> (8 * c)) & 0xFF);
            distance += d * d * kWeight[c];
        }
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Maps the canvas into the palette of the image about to be drawn. The canvas's transparent
// pixels take the image's transparent index; other colours take an entry of the same colour, else
// one that the image does not use (the nearest colour when none is left), never the transparent
// one.
void MapCanvas(GifCanvas& canvas, const GifImageHeader& header, const GifRect& visible, std::span<const uint8_t> pixels,
               GifPalette& merged) {
    std::array<bool, 256> taken{};
    for (const uint8_t p : pixels.first(static_cast<size_t>(visible.Area()))) taken[p] = true;
    if (header.transparent >= 0) taken[static_cast<size_t>(header.transparent)] = true;
    size_t free = 0;
    const auto lookup = [&](uint8_t index) -> uint8_t {
        const uint32_t colour = Colour(canvas.palette, index);
        const auto matches = [&](size_t i) {
            return taken[i] && static_cast<int32_t>(i) != header.transparent && Colour(merged, i) == colour;
        };
        if (matches(index)) return index;
        for (size_t i = 0; i < 256; ++i)
            if (matches(i)) return static_cast<uint8_t>(i);
        while (free < 256 && taken[free]) ++free;
        if (free == 256) return static_cast<uint8_t>(Nearest(merged, colour, header.transparent));
        std::memcpy(&merged[3 * free], &canvas.palette[3 * size_t{index}], 3);
        taken[free] = true;
        return static_cast<uint8_t>(free);
    };
    std::array<int16_t, 256> map{};
    map.fill(-1);
    const auto remap = [&](uint8_t& p) {
        if (map[p] < 0) map[p] = lookup(p);
        p = static_cast<uint8_t>(map[p]);
    };
    const auto count = static_cast<size_t>(int64_t{canvas.width} * canvas.height);
    for (size_t i = 0; i < count; ++i) {
        if (canvas.clear[i] != 0 && header.transparent >= 0) {
            canvas.pixels[i] = static_cast<uint8_t>(header.transparent);
        } else {
            canvas.clear[i] = 0;
            remap(canvas.pixels[i]);
        }
    }
    if (canvas.fill == canvas.key && header.transparent >= 0) {
        canvas.fill = static_cast<uint8_t>(header.transparent);
    } else {
        remap(canvas.fill);
    }
}

}  // namespace

GifRect GifVisible(const GifImageHeader& header, int32_t screenWidth, int32_t screenHeight) {
    GifRect r{header.left, header.top, 0, 0};
    if (header.left < screenWidth) r.width = std::min(header.width, screenWidth - header.left);
    if (header.top < screenHeight) r.height = std::min(header.height, screenHeight - header.top);
    if (r.width == 0 || r.height == 0) r.width = r.height = 0;
    return r;
}

bool GifDecodeImage(const GifImageHeader& header, std::span<const uint8_t> data, int32_t minCodeSize,
                    const GifRect& visible, Buffer<uint8_t>& out) {
    out.Reserve(std::max<int64_t>(visible.Area(), 1), 4302, "FF_GIF.GifDecodeImage.pixels");
    out.Zero();
    if (visible.Area() == 0) return true;
    GifLzw lzw(data, minCodeSize);
    Buffer<uint8_t> row(header.width, 4303, "FF_GIF.GifDecodeImage.row");
    InterlaceRows interlaced(header.height);
    int32_t rowsDone = 0;
    for (int32_t streamRow = 0; streamRow < header.height && rowsDone < visible.height; ++streamRow) {
        const int32_t y = header.interlaced ? interlaced.row : streamRow;
        interlaced.Next();
        const size_t got = lzw.Read(row.span());
        if (y < visible.height) {
            std::memcpy(out.data() + int64_t{y} * visible.width, row.data(),
                        std::min(got, static_cast<size_t>(visible.width)));
            ++rowsDone;
        }
        if (got < row.span().size()) break;
    }
    return !lzw.Failed();
}

void GifCanvasReset(GifCanvas& canvas, int32_t width, int32_t height, uint8_t fill, const GifPalette& palette) {
    canvas.pixels.Reserve(int64_t{width} * height, 4304, "FF_GIF.GifCanvas.pixels");
    canvas.clear.Reserve(int64_t{width} * height, 4306, "FF_GIF.GifCanvas.clear");
    canvas.width = width;
    canvas.height = height;
    canvas.fill = fill;
    std::memset(canvas.pixels.data(), fill, static_cast<size_t>(int64_t{width} * height));
    std::memset(canvas.clear.data(), 0, static_cast<size_t>(int64_t{width} * height));
    canvas.palette = palette;
    canvas.key = -1;
    canvas.clean = true;
    canvas.disposal = 0;
}

void GifCanvasReserve(GifCanvas& canvas, const GifImageHeader& header, const GifRect& visible) {
    if (header.disposal == kRestorePrevious)
        canvas.saved.Reserve(std::max<int64_t>(2 * visible.Area(), 1), 4305, "FF_GIF.GifCanvas.saved");
}

void GifCanvasDispose(GifCanvas& canvas) {
    const GifRect& w = canvas.window;
    if (canvas.disposal == kRestoreBackground) {
        ForRows(canvas, w, [&](std::span<uint8_t> row, int32_t) { std::ranges::fill(row, canvas.fill); });
        const uint8_t clear = canvas.fill == canvas.key ? 1 : 0;
        ForClearRows(canvas, w, [&](std::span<uint8_t> row, int32_t) { std::ranges::fill(row, clear); });
        if (w.Area() == int64_t{canvas.width} * canvas.height) canvas.clean = true;
    } else if (canvas.disposal == kRestorePrevious) {
        ForRows(canvas, w, [&](std::span<uint8_t> row, int32_t y) {
            std::memcpy(row.data(), canvas.saved.data() + int64_t{y} * w.width, row.size());
        });
        ForClearRows(canvas, w, [&](std::span<uint8_t> row, int32_t y) {
            std::memcpy(row.data(), canvas.saved.data() + w.Area() + int64_t{y} * w.width, row.size());
        });
        canvas.clean = canvas.savedClean;
    }
    canvas.disposal = 0;
}

void GifCanvasDraw(GifCanvas& canvas, const GifImageHeader& header, const GifRect& visible,
                   std::span<const uint8_t> pixels, const GifPalette& palette) {
    const bool fullScreen = visible.Area() == int64_t{canvas.width} * canvas.height;
    const bool keyed = header.transparent >= 0 && !(fullScreen && canvas.clean);
    GifPalette merged = palette;
    const bool otherKey = canvas.key >= 0 && header.transparent >= 0 && canvas.key != header.transparent;
    if ((keyed || !fullScreen) && (palette != canvas.palette || otherKey))
        MapCanvas(canvas, header, visible, pixels, merged);
    canvas.palette = merged;
    canvas.key = header.transparent;
    canvas.disposal = header.disposal;
    canvas.window = visible;
    if (header.disposal == kRestorePrevious) {
        canvas.savedClean = canvas.clean;
        ForRows(canvas, visible, [&](std::span<uint8_t> row, int32_t y) {
            std::memcpy(canvas.saved.data() + int64_t{y} * visible.width, row.data(), row.size());
        });
        ForClearRows(canvas, visible, [&](std::span<uint8_t> row, int32_t y) {
            std::memcpy(canvas.saved.data() + visible.Area() + int64_t{y} * visible.width, row.data(), row.size());
        });
    }
    const auto key = static_cast<uint8_t>(header.transparent);
    ForRows(canvas, visible, [&](std::span<uint8_t> row, int32_t y) {
        const uint8_t* src = pixels.data() + int64_t{y} * visible.width;
        uint8_t* clear = canvas.clear.data() + (int64_t{visible.top} + y) * canvas.width + visible.left;
        for (size_t x = 0; x < row.size(); ++x) {
            const bool shows = header.transparent >= 0 && src[x] == key;
            if (keyed && shows) continue;
            row[x] = src[x];
            clear[x] = shows ? 1 : 0;
        }
    });
    if (visible.Area() > 0) canvas.clean = false;
}

}  // namespace kiv
