#include "formats/still/gif_canvas.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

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

// Runs through the rectangle's rows of the canvas, its inks and their indices.
template <class RowOp>
void ForRows(GifCanvas& canvas, const GifRect& r, RowOp op) {
    for (int32_t y = 0; y < r.height; ++y) {
        const int64_t start = (int64_t{r.top} + y) * canvas.width + r.left;
        op(std::span(canvas.pixels.data() + start, static_cast<size_t>(r.width)), canvas.held.data() + start, y);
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

// An image adds at most an ink for each index with and without the clear flag, and two for the
// background.
constexpr int64_t kInksPerImage = 514;

// The segment's ink of an index (made on first use; GifCanvasReserve has made room).
uint32_t InkOf(GifCanvas& canvas, uint8_t index, bool clear) {
    uint32_t& slot = canvas.segmentInks[2 * size_t{index} + (clear ? 1 : 0)];
    if (slot == 0) {
        canvas.inks[canvas.inkCount] = GifInk{Colour(canvas.palette, index), canvas.segment, index, clear};
        slot = static_cast<uint32_t>(++canvas.inkCount);
        canvas.used[index] = true;
    }
    return slot - 1;
}

// The inks of the indices that an image's pixels draw, the transparent one with the clear flag
// unless the image is keyed (its transparent pixels leave the canvas as it is), so that drawing
// looks each pixel's ink up.
std::array<uint32_t, 256> ImageInks(GifCanvas& canvas, std::span<const uint8_t> pixels, int32_t key, bool keyed) {
    std::array<bool, 256> present{};
    for (const uint8_t p : pixels) present[p] = true;
    if (keyed) present[static_cast<size_t>(key)] = false;
    std::array<uint32_t, 256> inks{};
    for (size_t i = 0; i < 256; ++i)
        if (present[i]) inks[i] = InkOf(canvas, static_cast<uint8_t>(i), static_cast<int32_t>(i) == key);
    return inks;
}

// Whether an ink holds the current transparent index.
bool HoldsKey(const GifCanvas& canvas, uint32_t ink) {
    if (canvas.key < 0) return false;
    const GifInk& i = canvas.inks[ink];
    return i.clear || (i.segment == canvas.segment && i.index == canvas.key);
}

// A new palette or transparent index: the inks drawn so far keep their colours. A background that
// holds the transparency goes on holding it.
void StartSegment(GifCanvas& canvas, const GifPalette& palette, int32_t key) {
    const bool clearFill = key >= 0 && HoldsKey(canvas, canvas.fill);
    ++canvas.segment;
    canvas.segmentInks.fill(0);
    canvas.used.fill(false);
    canvas.palette = palette;
    if (clearFill) canvas.fill = InkOf(canvas, static_cast<uint8_t>(key), true);
}

// Places the inks of earlier segments into the palette being delivered: an entry of the same
// colour that the image uses, else one that it does not use, else the nearest; never the
// transparent one.
class Placer {
public:
    Placer(const GifCanvas& canvas, GifPalette& palette) : palette_(palette), key_(canvas.key), taken_(canvas.used) {
        palette_ = canvas.palette;
        if (key_ >= 0) taken_[static_cast<size_t>(key_)] = true;
        for (size_t i = 256; i-- > 0;)
            if (taken_[i] && static_cast<int32_t>(i) != key_) entries_[Colour(palette_, i)] = static_cast<uint8_t>(i);
    }
    // The index of an ink in the frame: the transparent one where the screen stays transparent,
    // its own in the current segment, else a place found for its colour.
    uint8_t Show(const GifCanvas& canvas, const GifInk& ink) {
        if (canvas.key >= 0 && ink.clear) return static_cast<uint8_t>(canvas.key);
        return ink.segment == canvas.segment ? ink.index : Place(ink);
    }

private:
    uint8_t Place(const GifInk& ink) {
        if (taken_[ink.index] && ink.index != key_ && Colour(palette_, ink.index) == ink.colour) return ink.index;
        const auto found = entries_.find(ink.colour);
        if (found != entries_.end()) return found->second;
        while (free_ < 256 && taken_[free_]) ++free_;
        size_t entry = free_;
        if (entry < 256) {
            palette_[3 * entry] = static_cast<uint8_t>(ink.colour);
            palette_[3 * entry + 1] = static_cast<uint8_t>(ink.colour >> 8);
            palette_[3 * entry + 2] = static_cast<uint8_t>(ink.colour >> 16);
            taken_[entry] = true;
        } else {
            entry = Nearest(palette_, ink.colour, key_);
        }
        return entries_[ink.colour] = static_cast<uint8_t>(entry);
    }

    GifPalette& palette_;
    int32_t key_;
    std::array<bool, 256> taken_;
    std::unordered_map<uint32_t, uint8_t> entries_;
    size_t free_ = 0;
};

// A full-screen image that hides the whole canvas leaves only the background's ink, which its
// pixels do not take even where they have its index.
void KeepFillOnly(GifCanvas& canvas) {
    canvas.inks[0] = canvas.inks[canvas.fill];
    canvas.inkCount = 1;
    canvas.fill = 0;
    canvas.fillHidden = true;
    canvas.segmentInks.fill(0);
}

// Inks beyond this many are dropped at delivery when no pixel holds them.
constexpr int64_t kInksKept = 4096;

// Whether the inks of earlier palettes could take more entries than the image leaves free, so
// that the first pixels must take them.
bool Crowded(const GifCanvas& canvas) {
    int64_t placed = 0;
    for (int64_t i = 0; i < canvas.inkCount; ++i) {
        const GifInk& ink = canvas.inks[i];
        if (ink.segment != canvas.segment && !(canvas.key >= 0 && ink.clear)) ++placed;
    }
    return placed > std::ranges::count(canvas.used, false) - (canvas.key >= 0 ? 1 : 0);
}

// Drops the inks that neither a pixel, the background nor a saved window holds.
void DropHiddenInks(GifCanvas& canvas) {
    const auto count = static_cast<size_t>(int64_t{canvas.width} * canvas.height);
    uint32_t* pixels = canvas.pixels.data();
    Buffer<uint32_t> renumber(canvas.inkCount, 4307, "FF_GIF.GifCanvasFrame.renumber");
    renumber.Zero();
    for (size_t i = 0; i < count; ++i) renumber[pixels[i]] = 1;
    renumber[canvas.fill] = 1;
    const bool saved = canvas.disposal == kRestorePrevious;
    if (saved)
        for (int64_t i = 0; i < canvas.window.Area(); ++i) renumber[canvas.saved[i]] = 1;
    int64_t live = 0;
    for (int64_t i = 0; i < canvas.inkCount; ++i) {
        if (renumber[i] == 0) continue;
        canvas.inks[live] = canvas.inks[i];
        renumber[i] = static_cast<uint32_t>(++live);  // 1 + the new number, 0 for an ink dropped
    }
    canvas.inkCount = live;
    for (uint32_t& slot : canvas.segmentInks)
        if (slot != 0) slot = renumber[slot - 1];
    canvas.fill = renumber[canvas.fill] - 1;
    if (saved)
        for (int64_t i = 0; i < canvas.window.Area(); ++i) canvas.saved[i] = renumber[canvas.saved[i]] - 1;
    for (size_t i = 0; i < count; ++i) pixels[i] = renumber[pixels[i]] - 1;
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
    const int64_t area = int64_t{width} * height;
    canvas.pixels.Reserve(area, 4304, "FF_GIF.GifCanvas.pixels");
    canvas.held.Reserve(area, 4309, "FF_GIF.GifCanvas.held");
    canvas.inks.Reserve(kInksPerImage, 4306, "FF_GIF.GifCanvas.inks");
    canvas.width = width;
    canvas.height = height;
    canvas.inkCount = 0;
    canvas.segment = 0;
    canvas.key = -1;
    StartSegment(canvas, palette, -1);
    canvas.fill = InkOf(canvas, fill, false);
    std::memset(canvas.pixels.data(), 0, static_cast<size_t>(area) * sizeof(uint32_t));  // the fill is ink 0
    std::memset(canvas.held.data(), fill, static_cast<size_t>(area));
    canvas.fillHidden = false;
    canvas.clean = true;
    canvas.disposal = 0;
}

void GifCanvasReserve(GifCanvas& canvas, const GifImageHeader& header, const GifRect& visible) {
    if (canvas.inks.size() < canvas.inkCount + kInksPerImage)
        canvas.inks.Allocate(2 * (canvas.inkCount + kInksPerImage), 4306, "FF_GIF.GifCanvas.inks");
    if (header.disposal == kRestorePrevious)
        canvas.saved.Reserve(std::max<int64_t>(visible.Area(), 1), 4305, "FF_GIF.GifCanvas.saved");
}

void GifCanvasDispose(GifCanvas& canvas) {
    const GifRect& w = canvas.window;
    if (canvas.disposal == kRestoreBackground) {
        const uint32_t ink =
            HoldsKey(canvas, canvas.fill) ? InkOf(canvas, static_cast<uint8_t>(canvas.key), true) : canvas.fill;
        ForRows(canvas, w, [&](std::span<uint32_t> row, uint8_t* held, int32_t) {
            std::ranges::fill(row, ink);
            std::memset(held, canvas.inks[ink].index, row.size());
        });
        canvas.fillHidden = false;
        if (w.Area() == int64_t{canvas.width} * canvas.height) canvas.clean = true;
    } else if (canvas.disposal == kRestorePrevious) {
        ForRows(canvas, w, [&](std::span<uint32_t> row, uint8_t* held, int32_t y) {
            std::copy_n(canvas.saved.data() + int64_t{y} * w.width, row.size(), row.data());
            for (size_t x = 0; x < row.size(); ++x) held[x] = canvas.inks[row[x]].index;
        });
        canvas.fillHidden = false;
        canvas.clean = canvas.savedClean;
    }
    canvas.disposal = 0;
}

void GifCanvasDraw(GifCanvas& canvas, const GifImageHeader& header, const GifRect& visible,
                   std::span<const uint8_t> pixels, const GifPalette& palette) {
    const bool fullScreen = visible.Area() == int64_t{canvas.width} * canvas.height;
    const bool keyed = header.transparent >= 0 && !(fullScreen && canvas.clean);
    const bool otherKey = canvas.key >= 0 && header.transparent >= 0 && canvas.key != header.transparent;
    if (palette != canvas.palette || otherKey) StartSegment(canvas, palette, header.transparent);
    if (fullScreen && !keyed && header.disposal != kRestorePrevious) KeepFillOnly(canvas);
    canvas.key = header.transparent;
    canvas.disposal = header.disposal;
    canvas.window = visible;
    if (header.disposal == kRestorePrevious) {
        canvas.savedClean = canvas.clean;
        ForRows(canvas, visible, [&](std::span<uint32_t> row, const uint8_t*, int32_t y) {
            std::ranges::copy(row, canvas.saved.data() + int64_t{y} * visible.width);
        });
    }
    const std::array<uint32_t, 256> inks =
        ImageInks(canvas, pixels.first(static_cast<size_t>(visible.Area())), header.transparent, keyed);
    const auto key = static_cast<uint8_t>(header.transparent);
    ForRows(canvas, visible, [&](std::span<uint32_t> row, uint8_t* held, int32_t y) {
        const uint8_t* src = pixels.data() + int64_t{y} * visible.width;
        if (!keyed) {
            for (size_t x = 0; x < row.size(); ++x) row[x] = inks[src[x]];
            std::memcpy(held, src, row.size());
            return;
        }
        for (size_t x = 0; x < row.size(); ++x) {
            if (src[x] == key) continue;
            row[x] = inks[src[x]];
            held[x] = src[x];
        }
    });
    if (visible.Area() > 0) canvas.clean = false;
}

void GifCanvasFrame(GifCanvas& canvas, uint8_t* indices, GifPalette& palette) {
    if (canvas.inkCount > kInksKept) DropHiddenInks(canvas);
    const auto count = static_cast<size_t>(int64_t{canvas.width} * canvas.height);
    const uint32_t* pixels = canvas.pixels.data();
    Placer placer(canvas, palette);
    if (Crowded(canvas)) {
        // The inks take the entries left free in the order of the pixels that first show them.
        Buffer<int16_t> shown(std::max<int64_t>(canvas.inkCount, 1), 4308, "FF_GIF.GifCanvasFrame.shown");
        std::fill_n(shown.data(), shown.size(), int16_t{-1});
        for (size_t i = 0; i < count; ++i) {
            int16_t& entry = shown[pixels[i]];
            if (entry < 0) entry = placer.Show(canvas, canvas.inks[pixels[i]]);
            indices[i] = static_cast<uint8_t>(entry);
        }
        return;
    }
    // Every ink has a place of its own, and most frames show every ink at its own index: then the
    // indices are the frame.
    Buffer<uint8_t> shown(std::max<int64_t>(canvas.inkCount, 1), 4308, "FF_GIF.GifCanvasFrame.shown");
    bool own = true;
    for (int64_t i = 0; i < canvas.inkCount; ++i) {
        shown[i] = placer.Show(canvas, canvas.inks[i]);
        if (shown[i] != canvas.inks[i].index && !(canvas.fillHidden && i == canvas.fill)) own = false;
    }
    if (own) {
        std::memcpy(indices, canvas.held.data(), count);
        return;
    }
    const uint8_t* table = shown.data();  // a local, which the stores through indices cannot change
    for (size_t i = 0; i < count; ++i) indices[i] = table[pixels[i]];
}

void GifCanvasAlpha(const GifCanvas& canvas, uint8_t* alpha) {
    const auto count = static_cast<size_t>(int64_t{canvas.width} * canvas.height);
    if (canvas.key < 0) {
        std::memset(alpha, 255, count);
        return;
    }
    Buffer<uint8_t> shown(std::max<int64_t>(canvas.inkCount, 1), 4308, "FF_GIF.GifCanvasAlpha.shown");
    bool own = true;  // whether the pixels that hold the key are those of its index
    for (int64_t i = 0; i < canvas.inkCount; ++i) {
        const bool holds = HoldsKey(canvas, static_cast<uint32_t>(i));
        shown[i] = holds ? 0 : 255;
        if (holds != (canvas.inks[i].index == canvas.key) && !(canvas.fillHidden && i == canvas.fill)) own = false;
    }
    if (own) {
        const uint8_t* held = canvas.held.data();
        const auto key = static_cast<uint8_t>(canvas.key);
        for (size_t i = 0; i < count; ++i) alpha[i] = held[i] == key ? 0 : 255;
        return;
    }
    for (size_t i = 0; i < count; ++i) alpha[i] = shown[canvas.pixels[i]];
}

}  // namespace kiv
