#include "media/resample.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "media/image.h"
#include "media/image_op.h"

namespace kiv {
namespace {

constexpr int64_t kOne = 100000;  // one source pixel or row in the fixed-point steps
constexpr int64_t kPixel = 3;

// Exact division of a sum of `count` bytes by a multiplication: for count below 256,
// floor(sum / count) == (sum * scale) >> 24, and the product stays within 32 bits.
constexpr int kScaleShift = 24;
constexpr int32_t kScaledCounts = 256;

uint32_t ScaleOf(int32_t count) {
    return count < kScaledCounts ? static_cast<uint32_t>(((int64_t{1} << kScaleShift) + count - 1) / count) : 0;
}

// One output element of a box average: count input elements from start.
struct Run {
    int64_t start = 0;
    int32_t count = 0;
    uint32_t scale = 0;
};

template <class Sum>
uint8_t Divide(Sum sum, const Run& run) {
    return static_cast<uint8_t>(run.scale != 0 ? (sum * run.scale) >> kScaleShift : sum / static_cast<Sum>(run.count));
}

// n elements to m < n: each output element starts at the current element and takes the
// following ones while the source position lags behind the accumulated step.
std::vector<Run> BoxRuns(int64_t n, int64_t m) {
    const int64_t step = n * kOne / m;
    std::vector<Run> runs(static_cast<size_t>(m));
    int64_t pos = 0, a = 0, s = 0;
    for (Run& run : runs) {
        run.start = pos++;
        run.count = 1;
        a += step;
        s += kOne;
        while (s < a && pos < n) {
            ++pos;
            ++run.count;
            s += kOne;
        }
        run.scale = ScaleOf(run.count);
    }
    return runs;
}

// One output element of an enlarging pass: the average of input elements a and b, a copy when
// they are the same.
struct Pick {
    int32_t a, b;
};
using Pass = std::vector<Pick>;

// Every element followed by the average of it and the next one; the last pairs with itself.
Pass Doubling(int32_t n) {
    Pass pass(2 * static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        pass[2 * static_cast<size_t>(k)] = {k, k};
        pass[2 * static_cast<size_t>(k) + 1] = {k, std::min(k + 1, n - 1)};
    }
    return pass;
}

// n elements to m (n < m < 2n): every element once, and after it the average of it and the next
// one whenever the output lags behind the source; ends when the output is full.
Pass Stretch(int32_t n, int32_t m, int64_t step) {
    Pass pass;
    pass.reserve(static_cast<size_t>(m));
    const auto full = [&] { return pass.size() == static_cast<size_t>(m); };
    int64_t a = 0, s = 0;
    for (int32_t k = 0; k < n && !full(); ++k) {
        pass.push_back({k, k});
        s += kOne;
        a += step;
        if (a < s && !full()) {
            pass.push_back({k, std::min(k + 1, n - 1)});
            a += step;
        }
    }
    return pass;
}

// A pass run from the far end: the same scheme on the reversed elements, read back in order.
Pass Reversed(Pass pass, int32_t n) {
    std::reverse(pass.begin(), pass.end());
    for (Pick& pick : pass) pick = {n - 1 - pick.a, n - 1 - pick.b};
    return pass;
}

// n elements to m >= n: doubling while the remaining factor, halved after each pass, exceeds 1,
// then a stretching pass when still short. With alternate, the first pass runs from the far end
// and the directions alternate, the last pass taking the next direction.
std::vector<Pass> EnlargePasses(int32_t n, int32_t m, bool alternate) {
    std::vector<Pass> passes;
    bool reversed = alternate;
    const auto add = [&](Pass pass, int32_t count) {
        passes.push_back(reversed ? Reversed(std::move(pass), count) : std::move(pass));
        if (alternate) reversed = !reversed;
    };
    int32_t current = n;
    for (int32_t factor = m / n; factor > 1; factor /= 2) {
        add(Doubling(current), current);
        current *= 2;
    }
    const int64_t step = int64_t{current} * kOne / m;
    if (step < kOne) add(Stretch(current, m, step), current);
    return passes;
}

void AverageRows(const uint8_t* a, const uint8_t* b, uint8_t* out, int64_t bytes) {
    if (a == b) {
        std::memcpy(out, a, static_cast<size_t>(bytes));
        return;
    }
    for (int64_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>((a[i] + b[i]) >> 1);
}

// The box average of a run of rows, stride bytes apart, of bytes each. Up to 257 rows are summed
// in 16 bits, a slice at a time so that the sums stay in the first-level cache.
constexpr int32_t kShortRun = 257;
constexpr int64_t kSlice = 2048;

void BoxRowsShort(const uint8_t* first, int64_t stride, const Run& run, uint8_t* out, int64_t bytes) {
    uint16_t sums[kSlice];
    for (int64_t start = 0; start < bytes; start += kSlice) {
        const int64_t n = std::min(kSlice, bytes - start);
        const uint8_t* row = first + start;
        for (int64_t i = 0; i < n; ++i) sums[i] = row[i];
        for (int32_t r = 1; r < run.count; ++r) {
            row = first + r * stride + start;
            for (int64_t i = 0; i < n; ++i) sums[i] = static_cast<uint16_t>(sums[i] + row[i]);
        }
        uint8_t* to = out + start;
        if (run.scale != 0) {
            for (int64_t i = 0; i < n; ++i)
                to[i] = static_cast<uint8_t>((uint32_t{sums[i]} * run.scale) >> kScaleShift);
        } else {
            for (int64_t i = 0; i < n; ++i) to[i] = static_cast<uint8_t>(sums[i] / run.count);
        }
    }
}

void BoxRowsLong(const uint8_t* first, int64_t stride, const Run& run, uint64_t* sums, uint8_t* out, int64_t bytes) {
    for (int64_t i = 0; i < bytes; ++i) sums[i] = first[i];
    for (int32_t r = 1; r < run.count; ++r) {
        const uint8_t* row = first + r * stride;
        for (int64_t i = 0; i < bytes; ++i) sums[i] += row[i];
    }
    for (int64_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(sums[i] / static_cast<uint64_t>(run.count));
}

// Resizes rows of 24-bit pixels horizontally.
class Horizontal {
public:
    Horizontal(int32_t srcWidth, int32_t width) : srcWidth_(srcWidth), width_(width) {
        if (width < srcWidth) {
            runs_ = BoxRuns(srcWidth, width);
        } else {
            passes_ = EnlargePasses(srcWidth, width, false);
            if (passes_.size() > 1) scratch_.Allocate(2 * kPixel * width, 2380, "ImgBasic.ImgResample.tmpbuf1");
        }
    }

    void Row(const uint8_t* in, uint8_t* out) {
        if (!runs_.empty()) {
            Shrink(in, out);
        } else if (passes_.empty()) {
            std::memcpy(out, in, static_cast<size_t>(kPixel * srcWidth_));
        } else {
            for (size_t p = 0; p < passes_.size(); ++p) {
                uint8_t* target = p + 1 == passes_.size() ? out : scratch_.data() + (p % 2) * kPixel * width_;
                Enlarge(passes_[p], in, target);
                in = target;
            }
        }
    }

private:
    void Shrink(const uint8_t* in, uint8_t* out) const {
        for (const Run& run : runs_) {
            const uint8_t* p = in + kPixel * run.start;
            if (run.count <= kNarrowSums) {
                Average<uint32_t>(p, run, out);
            } else {
                Average<uint64_t>(p, run, out);
            }
            out += kPixel;
        }
    }

    // 32-bit sums hold up to 16843009 bytes of 255.
    static constexpr int32_t kNarrowSums = 16843009;

    template <class Sum>
    static void Average(const uint8_t* p, const Run& run, uint8_t* out) {
        Sum b = 0, g = 0, r = 0;
        for (int32_t k = 0; k < run.count; ++k, p += kPixel) {
            b += p[0];
            g += p[1];
            r += p[2];
        }
        out[0] = Divide(b, run);
        out[1] = Divide(g, run);
        out[2] = Divide(r, run);
    }

    static void Enlarge(const Pass& pass, const uint8_t* in, uint8_t* out) {
        for (const Pick& pick : pass) {
            const uint8_t* p = in + kPixel * pick.a;
            const uint8_t* q = in + kPixel * pick.b;
            for (int c = 0; c < kPixel; ++c) out[c] = static_cast<uint8_t>((p[c] + q[c]) >> 1);
            out += kPixel;
        }
    }

    int32_t srcWidth_, width_;
    std::vector<Run> runs_;
    std::vector<Pass> passes_;
    Buffer<uint8_t> scratch_;
};

// The rows of the vertical enlarging passes, made from the top down when asked for. A row of a
// pass needs at most two neighbouring rows of the pass before it, so each level keeps its last
// two rows (row r in slot r mod 2); level 0 holds horizontally resized source rows.
class RowLevels {
public:
    RowLevels(const std::vector<Pass>& passes, Horizontal& horizontal, const uint8_t* src, int64_t srcRow, int64_t row)
        : passes_(passes),
          horizontal_(horizontal),
          src_(src),
          srcRow_(srcRow),
          row_(row),
          tags_(2 * passes.size(), -1) {
        cache_.Allocate(static_cast<int64_t>(tags_.size()) * row, 2381, "ImgBasic.ImgResample.rows");
    }

    const uint8_t* Get(size_t level, int32_t r) {
        const size_t slot = 2 * level + static_cast<size_t>(r & 1);
        uint8_t* out = cache_.data() + static_cast<int64_t>(slot) * row_;
        if (tags_[slot] != r) {
            if (level == 0) {
                horizontal_.Row(src_ + r * srcRow_, out);
            } else {
                Make(level - 1, r, out);
            }
            tags_[slot] = r;
        }
        return out;
    }

    // Row r of pass p, from the rows of the level below.
    void Make(size_t p, int32_t r, uint8_t* out) {
        const Pick pick = passes_[p][static_cast<size_t>(r)];
        const uint8_t* a = Get(p, pick.a);
        const uint8_t* b = pick.b == pick.a ? a : Get(p, pick.b);
        AverageRows(a, b, out, row_);
    }

private:
    const std::vector<Pass>& passes_;
    Horizontal& horizontal_;
    const uint8_t* src_;
    int64_t srcRow_, row_;
    std::vector<int32_t> tags_;
    Buffer<uint8_t> cache_;
};

void ShrinkRows(const uint8_t* src, int32_t srcHeight, int64_t srcRow, uint8_t* dst, int32_t height, int64_t row,
                Horizontal& horizontal) {
    const std::vector<Run> runs = BoxRuns(srcHeight, height);
    const bool longRuns = std::any_of(runs.begin(), runs.end(), [](const Run& run) { return run.count > kShortRun; });
    Buffer<uint8_t> average(srcRow, 2380, "ImgBasic.ImgResample.tmpbuf1");
    Buffer<uint64_t> sums;
    if (longRuns) sums.Allocate(srcRow, 2382, "ImgBasic.ImgResample.sums");
    for (int32_t j = 0; j < height; ++j) {
        const Run& run = runs[static_cast<size_t>(j)];
        const uint8_t* first = src + run.start * srcRow;
        const uint8_t* in = average.data();
        if (run.count == 1) {
            in = first;
        } else if (run.count == 2) {
            AverageRows(first, first + srcRow, average.data(), srcRow);
        } else if (run.count <= kShortRun) {
            BoxRowsShort(first, srcRow, run, average.data(), srcRow);
        } else {
            BoxRowsLong(first, srcRow, run, sums.data(), average.data(), srcRow);
        }
        horizontal.Row(in, dst + j * row);
    }
}

void EnlargeRows(const uint8_t* src, int32_t srcHeight, int64_t srcRow, uint8_t* dst, int32_t height, int64_t row,
                 Horizontal& horizontal) {
    const std::vector<Pass> passes = EnlargePasses(srcHeight, height, true);
    if (passes.empty()) {
        for (int32_t j = 0; j < height; ++j) horizontal.Row(src + j * srcRow, dst + j * row);
        return;
    }
    RowLevels levels(passes, horizontal, src, srcRow, row);
    for (int32_t j = 0; j < height; ++j) levels.Make(passes.size() - 1, j, dst + j * row);
}

}  // namespace

void Resample24(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint8_t* dst, int32_t width, int32_t height) {
    Horizontal horizontal(srcWidth, width);
    const int64_t srcRow = kPixel * srcWidth;
    const int64_t row = kPixel * width;
    if (height < srcHeight) {
        ShrinkRows(src, srcHeight, srcRow, dst, height, row, horizontal);
    } else {
        EnlargeRows(src, srcHeight, srcRow, dst, height, row, horizontal);
    }
}

void ImgResample(const Qimg& src, Qimg& dst, int32_t width, int32_t height) {
    Monitored("ImgBasic.ImgResample", [&] {
        if (width < 1 || height < 1 || src.width < 1 || src.height < 1) SetError(GeneralError::OutOfRange);
        ImgOpInfo info;
        ImgInfo(info, ImgOp::Resample);
        ImgOpWork work;
        ImgInitEx(info, work, src, dst, width, height);
        Resample24(work.src->data, work.src->width, work.src->height, work.dst->data, width, height);
        ImgSetDims(*work.dst, width, height, 24);
        ImgDone(work);
    });
}

}  // namespace kiv
