#include "platform/cinepak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <queue>

namespace kiv {
namespace {

constexpr int kCodebookSize = 256;
constexpr int kColourDims = 6;        // four brightness values of a 2 x 2 cell, then U and V
constexpr int32_t kChromaWeight = 2;  // U and V each colour four pixels
constexpr int kMaxStrips = 32;
constexpr int kCellsPerStrip = 2048;  // about this many 2 x 2 cells share a strip's codebooks
constexpr size_t kVectorsPerNewEntry = 8;
// Errors, in units of the rate's weight per bit, beyond which a block is shown poorly: by one
// vector (it then trains the V4 codebook of a key frame), or so that it feeds new entries.
constexpr int32_t kDetailError = 48;
constexpr int32_t kPoorV4Error = 400;
constexpr int32_t kPoorV1Error = 100;
// A strip of an inter frame may show its picture at most this many times as badly (in weighted
// error) as codebooks trained on the frame would.
constexpr int64_t kInterErrorFactor = 4;

// Frame and strip codes.
constexpr uint8_t kFrameOwnCodebooks = 0x01;  // strips do not inherit the codebooks of the strip above
constexpr uint8_t kKeyStrip = 0x10;
constexpr uint8_t kInterStrip = 0x11;
constexpr uint8_t kV4Full = 0x20;
constexpr uint8_t kV4Partial = 0x21;
constexpr uint8_t kV1Full = 0x22;
constexpr uint8_t kV1Partial = 0x23;
constexpr uint8_t kGreyEntries = 0x04;  // codebook entries of brightness only
constexpr uint8_t kBlocksFlagged = 0x30;
constexpr uint8_t kBlocksSkipped = 0x31;
constexpr uint8_t kBlocksAllV1 = 0x32;

// One 2 x 2 cell: brightness of the top-left, top-right, bottom-left and bottom-right pixels, then
// U and V, as the decoder takes them: red = Y + 2V, green = Y - U / 2 - V, blue = Y + 2U.
struct Vec {
    std::array<int16_t, 8> c{};
};

int32_t Square(int32_t v) { return v * v; }

int32_t Dist(const Vec& a, const Vec& b) {
    return Square(a.c[0] - b.c[0]) + Square(a.c[1] - b.c[1]) + Square(a.c[2] - b.c[2]) + Square(a.c[3] - b.c[3]) +
           kChromaWeight * (Square(a.c[4] - b.c[4]) + Square(a.c[5] - b.c[5]));
}

struct Codebook {
    int count = 0;
    alignas(32) std::array<std::array<int16_t, kCodebookSize>, kColourDims> d{};

    Vec Entry(int j) const {
        Vec v;
        for (int k = 0; k < kColourDims; ++k)
            v.c[static_cast<size_t>(k)] = d[static_cast<size_t>(k)][static_cast<size_t>(j)];
        return v;
    }
    void Set(int j, const Vec& v) {
        for (int k = 0; k < kColourDims; ++k)
            d[static_cast<size_t>(k)][static_cast<size_t>(j)] = v.c[static_cast<size_t>(k)];
    }
};

// The nearest entry and its distance, packed as distance << 8 | index so that one minimum finds
// both; distances stay below 2^21.
__attribute__((target_clones("avx2", "default"))) uint32_t NearestKey(const Codebook& cb, const Vec& q) {
    const int32_t q0 = q.c[0], q1 = q.c[1], q2 = q.c[2], q3 = q.c[3], q4 = q.c[4], q5 = q.c[5];
    const int16_t* d0 = cb.d[0].data();
    const int16_t* d1 = cb.d[1].data();
    const int16_t* d2 = cb.d[2].data();
    const int16_t* d3 = cb.d[3].data();
    const int16_t* d4 = cb.d[4].data();
    const int16_t* d5 = cb.d[5].data();
    uint32_t best = UINT32_MAX;
    for (int j = 0; j < cb.count; ++j) {
        const int32_t e = Square(q0 - d0[j]) + Square(q1 - d1[j]) + Square(q2 - d2[j]) + Square(q3 - d3[j]) +
                          kChromaWeight * (Square(q4 - d4[j]) + Square(q5 - d5[j]));
        best = std::min(best, static_cast<uint32_t>(e) << 8 | static_cast<uint32_t>(j));
    }
    return best;
}

struct Match {
    int index;
    int32_t dist;
};

Match Nearest(const Codebook& cb, const Vec& q) {
    const uint32_t key = NearestKey(cb, q);
    return {static_cast<int>(key & 0xFF), static_cast<int32_t>(key >> 8)};
}

// Codebook training: the cell of vectors with the largest error is split at its mean along its
// widest dimension until there are enough cells; one round of reassignment follows.
class Trainer {
public:
    // A codebook of at most size entries.
    Codebook Train(const std::vector<Vec>& vecs, int dims, int size = kCodebookSize) {
        dims_ = dims;
        Codebook cb;
        const size_t n = vecs.size();
        if (n <= static_cast<size_t>(size)) {
            cb.count = static_cast<int>(n);
            for (size_t i = 0; i < n; ++i) cb.Set(static_cast<int>(i), vecs[i]);
            return cb;
        }
        order_.resize(n);
        std::iota(order_.begin(), order_.end(), 0U);
        std::priority_queue<Range> ranges;
        ranges.push(Measure(vecs, 0, n));
        std::vector<Range> done;
        while (!ranges.empty() && static_cast<int>(ranges.size() + done.size()) < size) {
            const Range r = ranges.top();
            ranges.pop();
            if (r.error == 0) {
                done.push_back(r);
                continue;
            }
            const auto middle = std::partition(
                order_.begin() + static_cast<ptrdiff_t>(r.begin), order_.begin() + static_cast<ptrdiff_t>(r.end),
                [&](uint32_t i) { return vecs[i].c[static_cast<size_t>(r.dim)] * r.count < r.sum; });
            const auto cut = static_cast<size_t>(middle - order_.begin());
            if (cut == r.begin || cut == r.end) {
                done.push_back(Range{r.begin, r.end, 0});
                continue;
            }
            ranges.push(Measure(vecs, r.begin, cut));
            ranges.push(Measure(vecs, cut, r.end));
        }
        for (; !ranges.empty(); ranges.pop()) done.push_back(ranges.top());
        cb.count = static_cast<int>(done.size());
        for (size_t j = 0; j < done.size(); ++j) cb.Set(static_cast<int>(j), Mean(vecs, done[j].begin, done[j].end));
        Refine(vecs, cb);
        return cb;
    }

private:
    struct Range {
        size_t begin, end;
        int64_t error;    // weighted squared distance from the mean, summed
        int dim = 0;      // the widest dimension
        int64_t sum = 0;  // of that dimension
        int64_t count = 0;
        bool operator<(const Range& o) const { return error < o.error; }
    };

    Range Measure(const std::vector<Vec>& vecs, size_t begin, size_t end) const {
        std::array<int64_t, kColourDims> sum{}, squares{};
        for (size_t i = begin; i < end; ++i) {
            const Vec& v = vecs[order_[i]];
            for (int k = 0; k < dims_; ++k) {
                sum[static_cast<size_t>(k)] += v.c[static_cast<size_t>(k)];
                squares[static_cast<size_t>(k)] += Square(v.c[static_cast<size_t>(k)]);
            }
        }
        const auto n = static_cast<int64_t>(end - begin);
        Range r{begin, end, 0};
        int64_t widest = -1;
        for (int k = 0; k < dims_; ++k) {
            const size_t kk = static_cast<size_t>(k);
            const int64_t spread = (squares[kk] * n - sum[kk] * sum[kk]) / n * (k >= 4 ? kChromaWeight : 1);
            r.error += spread;
            if (spread > widest) {
                widest = spread;
                r.dim = k;
                r.sum = sum[kk];
            }
        }
        r.count = n;
        return r;
    }

    Vec Mean(const std::vector<Vec>& vecs, size_t begin, size_t end) const {
        std::array<int64_t, kColourDims> sum{};
        for (size_t i = begin; i < end; ++i)
            for (int k = 0; k < dims_; ++k) sum[static_cast<size_t>(k)] += vecs[order_[i]].c[static_cast<size_t>(k)];
        const auto n = static_cast<int64_t>(end - begin);
        Vec v;
        for (int k = 0; k < dims_; ++k)
            v.c[static_cast<size_t>(k)] = static_cast<int16_t>(
                std::lround(static_cast<double>(sum[static_cast<size_t>(k)]) / static_cast<double>(n)));
        return v;
    }

    // Every vector to its nearest entry, then each entry to the mean of its vectors.
    void Refine(const std::vector<Vec>& vecs, Codebook& cb) const {
        std::vector<std::array<int64_t, kColourDims + 1>> acc(static_cast<size_t>(cb.count));
        for (const Vec& v : vecs) {
            auto& a = acc[static_cast<size_t>(Nearest(cb, v).index)];
            for (int k = 0; k < dims_; ++k) a[static_cast<size_t>(k)] += v.c[static_cast<size_t>(k)];
            ++a[kColourDims];
        }
        for (int j = 0; j < cb.count; ++j) {
            const auto& a = acc[static_cast<size_t>(j)];
            if (a[kColourDims] == 0) continue;
            Vec v;
            for (int k = 0; k < dims_; ++k)
                v.c[static_cast<size_t>(k)] = static_cast<int16_t>(
                    std::lround(static_cast<double>(a[static_cast<size_t>(k)]) / static_cast<double>(a[kColourDims])));
            cb.Set(j, v);
        }
    }

    std::vector<uint32_t> order_;
    int dims_ = kColourDims;
};

// Flags of the block and codebook chunks: 32-bit words, most significant bit first, each placed
// in the stream where the decoder runs out of the previous one.
class FlagWriter {
public:
    explicit FlagWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(bool bit) {
        if (used_ == 32) {
            at_ = out_.size();
            out_.insert(out_.end(), 4, 0);
            used_ = 0;
        }
        if (bit) out_[at_ + static_cast<size_t>(used_ / 8)] |= static_cast<uint8_t>(0x80 >> (used_ % 8));
        ++used_;
    }

private:
    std::vector<uint8_t>& out_;
    size_t at_ = 0;
    int used_ = 32;
};

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Starts a chunk (or strip, or frame) whose header holds a 24-bit size; End fills it in.
size_t Begin(std::vector<uint8_t>& out, uint8_t id) {
    const size_t at = out.size();
    out.insert(out.end(), {id, 0, 0, 0});
    return at;
}

void End(std::vector<uint8_t>& out, size_t at) {
    const size_t size = out.size() - at;
    out[at + 1] = static_cast<uint8_t>(size >> 16);
    out[at + 2] = static_cast<uint8_t>(size >> 8);
    out[at + 3] = static_cast<uint8_t>(size);
}

enum class Mode : uint8_t { Skip, V1, V4 };

// What a strip's code costs: the weighted error of what the decoder shows, and that plus the
// rate's weight for each bit of the code.
struct StripCost {
    int64_t error = INT64_MAX, total = INT64_MAX;
};

}  // namespace

struct CinepakEncoder::State {
    int32_t width, height;
    int32_t cellsW, cellsH;            // 2 x 2 cells, the frame padded to whole 4 x 4 blocks
    int32_t blocksW, blocksH;          // 4 x 4 blocks
    std::vector<int32_t> stripRows;    // first block row of each strip, and the end
    std::vector<Codebook> v1, v4;      // per strip
    std::vector<StripCost> lastFresh;  // per strip: the cost when it last had fresh codebooks
    std::vector<Vec> cells;            // the frame being coded
    std::vector<Vec> recon;            // what the decoder shows of each cell
    bool haveFrame = false;
    bool grey = false;
    std::vector<uint8_t> out;
    Trainer trainer;

    // Per block of a strip.
    std::vector<Vec> blockV1;
    std::vector<Mode> modes;
    std::vector<int32_t> costs;  // the error of each block as decided
    std::vector<uint8_t> v1Index;
    std::vector<std::array<uint8_t, 4>> v4Index;

    int Dims() const { return grey ? 4 : kColourDims; }

    size_t Cell(int32_t cx, int32_t cy) const { return static_cast<size_t>(cy) * cellsW + cx; }
    // The four cells of a block, in the order of a V4 block's indices.
    std::array<size_t, 4> BlockCells(int32_t bx, int32_t by) const {
        return {Cell(2 * bx, 2 * by), Cell(2 * bx + 1, 2 * by), Cell(2 * bx, 2 * by + 1), Cell(2 * bx + 1, 2 * by + 1)};
    }

    void LoadCells(const uint8_t* pixels, ptrdiff_t stride) {
        for (int32_t cy = 0; cy < cellsH; ++cy)
            for (int32_t cx = 0; cx < cellsW; ++cx) {
                Vec& v = cells[Cell(cx, cy)];
                int32_t uSum = 0, vSum = 0;
                for (int i = 0; i < 4; ++i) {
                    const int32_t x = std::min(2 * cx + (i & 1), width - 1);
                    const int32_t y = std::min(2 * cy + (i >> 1), height - 1);
                    const uint8_t* p = pixels + y * stride + ptrdiff_t{3} * x;
                    const int32_t b = p[0], g = p[1], r = p[2];
                    if (grey) {
                        v.c[static_cast<size_t>(i)] = static_cast<int16_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
                        continue;
                    }
                    const int32_t luma = (2 * r + 4 * g + b + 3) / 7;
                    v.c[static_cast<size_t>(i)] = static_cast<int16_t>(luma);
                    uSum += b - luma;
                    vSum += r - luma;
                }
                v.c[4] = grey ? 0 : static_cast<int16_t>(std::clamp((uSum + (uSum >= 0 ? 4 : -4)) / 8, -128, 127));
                v.c[5] = grey ? 0 : static_cast<int16_t>(std::clamp((vSum + (vSum >= 0 ? 4 : -4)) / 8, -128, 127));
            }
    }

    // A V1 entry shows one brightness per cell and one colour for the block.
    static Vec Expand(const Vec& e, int quadrant) {
        Vec v;
        const int16_t y = e.c[static_cast<size_t>(quadrant)];
        v.c = {y, y, y, y, e.c[4], e.c[5], 0, 0};
        return v;
    }

    Vec BlockMean(const std::array<size_t, 4>& c) const {
        Vec v;
        for (int q = 0; q < 4; ++q) {
            const Vec& cell = cells[c[static_cast<size_t>(q)]];
            v.c[static_cast<size_t>(q)] = static_cast<int16_t>((cell.c[0] + cell.c[1] + cell.c[2] + cell.c[3] + 2) / 4);
        }
        for (int k = 4; k < 6; ++k) {
            int32_t s = 0;
            for (int q = 0; q < 4; ++q) s += cells[c[static_cast<size_t>(q)]].c[static_cast<size_t>(k)];
            v.c[static_cast<size_t>(k)] = static_cast<int16_t>((s + (s >= 0 ? 2 : -2)) / 4);
        }
        return v;
    }

    // Weighted squared error per unit of coded size, from the quality.
    static int32_t Lambda(int32_t quality) {
        const double q = std::clamp(quality, 0, kCinepakMaxQuality);
        return static_cast<int32_t>(std::lround(std::exp2((kCinepakMaxQuality - q) / 1250.0)));
    }

    struct Costs {
        int32_t skip = INT32_MAX;
        int32_t v1 = 0, v4 = 0;
        int v1Entry = 0;
        std::array<uint8_t, 4> v4Entries{};
    };

    Costs Evaluate(size_t block, const std::array<size_t, 4>& c, int strip, bool inter) const {
        Costs k;
        const Match m1 = Nearest(v1[static_cast<size_t>(strip)], blockV1[block]);
        k.v1Entry = m1.index;
        const Vec e = v1[static_cast<size_t>(strip)].Entry(m1.index);
        for (int q = 0; q < 4; ++q) k.v1 += Dist(cells[c[static_cast<size_t>(q)]], Expand(e, q));
        const Codebook& cb4 = v4[static_cast<size_t>(strip)];
        if (cb4.count == 0) {
            k.v4 = INT32_MAX / 2;
        } else {
            for (int q = 0; q < 4; ++q) {
                const Match m = Nearest(cb4, cells[c[static_cast<size_t>(q)]]);
                k.v4Entries[static_cast<size_t>(q)] = static_cast<uint8_t>(m.index);
                k.v4 += m.dist;
            }
        }
        if (inter) {
            k.skip = 0;
            for (int q = 0; q < 4; ++q)
                k.skip += Dist(cells[c[static_cast<size_t>(q)]], recon[c[static_cast<size_t>(q)]]);
        }
        return k;
    }

    void Decide(int strip, bool inter, int32_t lambda) {
        const int32_t b0 = stripRows[static_cast<size_t>(strip)], b1 = stripRows[static_cast<size_t>(strip) + 1];
        const int32_t flagBits = inter ? 2 : 1;
        size_t block = 0;
        for (int32_t by = b0; by < b1; ++by)
            for (int32_t bx = 0; bx < blocksW; ++bx, ++block) {
                const Costs k = Evaluate(block, BlockCells(bx, by), strip, inter);
                const int64_t skip = inter ? int64_t{k.skip} + lambda : INT64_MAX;
                const int64_t c1 = int64_t{k.v1} + int64_t{lambda} * (8 + flagBits);
                const int64_t c4 = int64_t{k.v4} + int64_t{lambda} * (32 + flagBits);
                modes[block] = skip <= std::min(c1, c4) ? Mode::Skip : c1 <= c4 ? Mode::V1 : Mode::V4;
                costs[block] = modes[block] == Mode::V1 ? k.v1 : modes[block] == Mode::V4 ? k.v4 : k.skip;
                v1Index[block] = static_cast<uint8_t>(k.v1Entry);
                v4Index[block] = k.v4Entries;
            }
    }

    // Moves each entry to the mean of what it codes when that gains more than the entry costs.
    std::array<bool, kCodebookSize> Update(Codebook& cb, const std::vector<std::pair<const Vec*, int>>& members,
                                           int32_t weight, int32_t lambda) const {
        std::array<bool, kCodebookSize> changed{};
        std::vector<std::array<int64_t, kColourDims + 1>> acc(static_cast<size_t>(cb.count));
        for (const auto& [v, j] : members) {
            auto& a = acc[static_cast<size_t>(j)];
            for (int k = 0; k < Dims(); ++k) a[static_cast<size_t>(k)] += v->c[static_cast<size_t>(k)];
            ++a[kColourDims];
        }
        const int32_t entryBits = 8 * Dims();
        for (int j = 0; j < cb.count; ++j) {
            const auto& a = acc[static_cast<size_t>(j)];
            if (a[kColourDims] == 0) continue;
            Vec mean;
            for (int k = 0; k < Dims(); ++k)
                mean.c[static_cast<size_t>(k)] = static_cast<int16_t>(
                    std::lround(static_cast<double>(a[static_cast<size_t>(k)]) / static_cast<double>(a[kColourDims])));
            // For a mean, the error falls by the count times the squared distance moved.
            const int64_t gain = a[kColourDims] * weight * int64_t{Dist(cb.Entry(j), mean)};
            if (gain > int64_t{lambda} * entryBits) {
                cb.Set(j, mean);
                changed[static_cast<size_t>(j)] = true;
            }
        }
        return changed;
    }

    // Entries that no block of this frame uses, and free places, take vectors that the codebook
    // shows badly.
    void Replace(Codebook& cb, const std::vector<Vec>& poor, std::array<bool, kCodebookSize>& changed,
                 const std::array<bool, kCodebookSize>& used) {
        std::vector<int> slots;
        for (int j = 0; j < kCodebookSize; ++j)
            if (j >= cb.count || !used[static_cast<size_t>(j)]) slots.push_back(j);
        // An entry pays for itself when it serves several vectors.
        const size_t wanted = std::min(slots.size(), poor.size() / kVectorsPerNewEntry);
        if (wanted == 0) return;
        const Codebook fresh = trainer.Train(poor, Dims(), static_cast<int>(wanted));
        for (int i = 0; i < fresh.count; ++i) {
            const int j = slots[static_cast<size_t>(i)];
            cb.Set(j, fresh.Entry(i));
            changed[static_cast<size_t>(j)] = true;
            cb.count = std::max(cb.count, j + 1);
        }
    }

    void TrainStrip(int strip, int32_t lambda) {
        const int32_t b0 = stripRows[static_cast<size_t>(strip)], b1 = stripRows[static_cast<size_t>(strip) + 1];
        v1[static_cast<size_t>(strip)] = trainer.Train(blockV1, Dims());
        // Blocks that one vector shows badly train the V4 codebook.
        v4[static_cast<size_t>(strip)].count = 0;
        std::vector<Vec> detail;
        size_t block = 0;
        for (int32_t by = b0; by < b1; ++by)
            for (int32_t bx = 0; bx < blocksW; ++bx, ++block) {
                const auto c = BlockCells(bx, by);
                const Costs k = Evaluate(block, c, strip, false);
                if (k.v1 > lambda * kDetailError)
                    for (const size_t i : c) detail.push_back(cells[i]);
            }
        v4[static_cast<size_t>(strip)] = trainer.Train(detail, Dims());
    }

    void PutEntry(const Vec& v) {
        for (int k = 0; k < Dims(); ++k) out.push_back(static_cast<uint8_t>(v.c[static_cast<size_t>(k)]));
    }

    void PutFullCodebook(uint8_t id, const Codebook& cb) {
        if (cb.count == 0) return;
        const size_t at = Begin(out, static_cast<uint8_t>(id | (grey ? kGreyEntries : 0)));
        for (int j = 0; j < cb.count; ++j) PutEntry(cb.Entry(j));
        End(out, at);
    }

    void PutPartialCodebook(uint8_t id, const Codebook& cb, const std::array<bool, kCodebookSize>& changed) {
        const auto last = std::find(changed.rbegin(), changed.rend(), true);
        if (last == changed.rend()) return;
        const int end = static_cast<int>(changed.rend() - last);
        const size_t at = Begin(out, static_cast<uint8_t>(id | (grey ? kGreyEntries : 0)));
        FlagWriter flags(out);
        for (int j = 0; j < end; ++j) {
            flags.Put(changed[static_cast<size_t>(j)]);
            if (changed[static_cast<size_t>(j)]) PutEntry(cb.Entry(j));
        }
        End(out, at);
    }

    void PutBlocks(int strip, bool inter) {
        const int32_t b0 = stripRows[static_cast<size_t>(strip)], b1 = stripRows[static_cast<size_t>(strip) + 1];
        const size_t blocks = static_cast<size_t>(b1 - b0) * blocksW;
        const bool allV1 = !inter && std::all_of(modes.begin(), modes.begin() + static_cast<ptrdiff_t>(blocks),
                                                 [](Mode m) { return m == Mode::V1; });
        const size_t at = Begin(out, inter ? kBlocksSkipped : allV1 ? kBlocksAllV1 : kBlocksFlagged);
        FlagWriter flags(out);
        size_t block = 0;
        for (int32_t by = b0; by < b1; ++by)
            for (int32_t bx = 0; bx < blocksW; ++bx, ++block) {
                const Mode mode = modes[block];
                if (inter) flags.Put(mode != Mode::Skip);
                if (mode == Mode::Skip) continue;
                if (!allV1) flags.Put(mode == Mode::V4);
                const auto c = BlockCells(bx, by);
                if (mode == Mode::V1) {
                    out.push_back(v1Index[block]);
                    const Vec e = v1[static_cast<size_t>(strip)].Entry(v1Index[block]);
                    for (int q = 0; q < 4; ++q) recon[c[static_cast<size_t>(q)]] = Expand(e, q);
                } else {
                    for (int q = 0; q < 4; ++q) {
                        out.push_back(v4Index[block][static_cast<size_t>(q)]);
                        recon[c[static_cast<size_t>(q)]] =
                            v4[static_cast<size_t>(strip)].Entry(v4Index[block][static_cast<size_t>(q)]);
                    }
                }
            }
        End(out, at);
    }

    // The strip's header and the vectors of its blocks, with the codebook chunks that code
    // emits between them.
    template <class Code>
    void PutStrip(int strip, bool key, Code&& code) {
        const int32_t b0 = stripRows[static_cast<size_t>(strip)], b1 = stripRows[static_cast<size_t>(strip) + 1];
        const size_t at = Begin(out, key ? kKeyStrip : kInterStrip);
        PutU16(out, 0);
        PutU16(out, 0);
        PutU16(out, static_cast<uint32_t>(4 * (b1 - b0)));
        PutU16(out, static_cast<uint32_t>(4 * blocksW));
        code();
        PutBlocks(strip, !key);
        End(out, at);
    }

    // The strip's codebooks sent whole, its blocks decided with them.
    void PutWholeCodebooks(int strip, bool inter, int32_t lambda) {
        Decide(strip, inter, lambda);
        PutFullCodebook(kV4Full, v4[static_cast<size_t>(strip)]);
        PutFullCodebook(kV1Full, v1[static_cast<size_t>(strip)]);
    }

    // The codebooks of the frames before, with the entries changed that pay for themselves.
    void PutUpdatedCodebooks(int strip, int32_t lambda) {
        const int32_t b0 = stripRows[static_cast<size_t>(strip)], b1 = stripRows[static_cast<size_t>(strip) + 1];
        Decide(strip, true, lambda);
        std::vector<std::pair<const Vec*, int>> members4, members1;
        std::array<bool, kCodebookSize> used4{}, used1{};
        std::vector<Vec> poor4, poor1;
        size_t block = 0;
        for (int32_t by = b0; by < b1; ++by)
            for (int32_t bx = 0; bx < blocksW; ++bx, ++block) {
                const auto c = BlockCells(bx, by);
                if (modes[block] == Mode::V4) {
                    for (int q = 0; q < 4; ++q) {
                        const uint8_t j = v4Index[block][static_cast<size_t>(q)];
                        members4.emplace_back(&cells[c[static_cast<size_t>(q)]], j);
                        used4[j] = true;
                    }
                } else if (modes[block] == Mode::V1) {
                    used1[v1Index[block]] = true;
                }
                // A skipped block may want the entry that is nearest to it once it has moved.
                if (modes[block] != Mode::V4) members1.emplace_back(&blockV1[block], v1Index[block]);
                // Poorly shown blocks, skipped ones included, feed the replacements.
                if (costs[block] > lambda * kPoorV4Error)
                    for (const size_t i : c) poor4.push_back(cells[i]);
                if (costs[block] > lambda * kPoorV1Error) poor1.push_back(blockV1[block]);
            }
        auto changed4 = Update(v4[static_cast<size_t>(strip)], members4, 1, lambda);
        auto changed1 = Update(v1[static_cast<size_t>(strip)], members1, 4, lambda);
        Replace(v4[static_cast<size_t>(strip)], poor4, changed4, used4);
        Replace(v1[static_cast<size_t>(strip)], poor1, changed1, used1);
        Decide(strip, true, lambda);
        PutPartialCodebook(kV4Partial, v4[static_cast<size_t>(strip)], changed4);
        PutPartialCodebook(kV1Partial, v1[static_cast<size_t>(strip)], changed1);
    }

    // What a strip's code costs.
    StripCost Cost(int strip, size_t at, int32_t lambda) const {
        const size_t c0 = Cell(0, 2 * stripRows[static_cast<size_t>(strip)]);
        const size_t c1 = Cell(0, 2 * stripRows[static_cast<size_t>(strip) + 1]);
        StripCost cost{0, 0};
        for (size_t i = c0; i < c1; ++i) cost.error += Dist(cells[i], recon[i]);
        cost.total = cost.error + int64_t{lambda} * 8 * static_cast<int64_t>(out.size() - at);
        return cost;
    }

    // What one way of coding a strip leaves behind, so that another can be tried in its place.
    struct StripState {
        Codebook v1, v4;
        std::vector<Vec> recon;
        std::vector<uint8_t> code;
    };

    StripState Keep(int strip, size_t at) const {
        const auto c0 = static_cast<ptrdiff_t>(Cell(0, 2 * stripRows[static_cast<size_t>(strip)]));
        const auto c1 = static_cast<ptrdiff_t>(Cell(0, 2 * stripRows[static_cast<size_t>(strip) + 1]));
        return {v1[static_cast<size_t>(strip)],
                v4[static_cast<size_t>(strip)],
                {recon.begin() + c0, recon.begin() + c1},
                {out.begin() + static_cast<ptrdiff_t>(at), out.end()}};
    }

    void Restore(int strip, size_t at, const StripState& kept) {
        v1[static_cast<size_t>(strip)] = kept.v1;
        v4[static_cast<size_t>(strip)] = kept.v4;
        std::copy(kept.recon.begin(), kept.recon.end(),
                  recon.begin() + static_cast<ptrdiff_t>(Cell(0, 2 * stripRows[static_cast<size_t>(strip)])));
        out.resize(at);
        out.insert(out.end(), kept.code.begin(), kept.code.end());
    }

    void CodeStrip(int strip, bool key, int32_t lambda) {
        const int32_t b0 = stripRows[static_cast<size_t>(strip)], b1 = stripRows[static_cast<size_t>(strip) + 1];
        const size_t blocks = static_cast<size_t>(b1 - b0) * blocksW;
        blockV1.resize(blocks);
        modes.resize(blocks);
        costs.resize(blocks);
        v1Index.resize(blocks);
        v4Index.resize(blocks);
        size_t block = 0;
        for (int32_t by = b0; by < b1; ++by)
            for (int32_t bx = 0; bx < blocksW; ++bx, ++block) blockV1[block] = BlockMean(BlockCells(bx, by));
        const size_t at = out.size();
        if (key) {
            TrainStrip(strip, lambda);
            PutStrip(strip, true, [&] { PutWholeCodebooks(strip, false, lambda); });
            lastFresh[static_cast<size_t>(strip)] = Cost(strip, at, lambda);
            return;
        }
        // Codebooks that were made for earlier frames can fall behind a picture that changes
        // everywhere, and a small strip has too few poor blocks to pay for new entries. When the
        // strip comes out dearer than its last fresh codebooks did, or shows the picture too
        // badly beside them, codebooks trained on this frame are tried too, with blocks skipped
        // and with every block coded as in a key frame. The cheapest code is kept of those that
        // show the picture well enough beside the key frame's way.
        const StripState before = Keep(strip, at);
        PutStrip(strip, false, [&] { PutUpdatedCodebooks(strip, lambda); });
        const StripCost updated = Cost(strip, at, lambda);
        StripCost& last = lastFresh[static_cast<size_t>(strip)];
        if (updated.total <= last.total && updated.error <= kInterErrorFactor * last.error) return;
        std::vector<std::pair<StripCost, StripState>> tried;
        tried.emplace_back(updated, Keep(strip, at));
        Restore(strip, at, before);
        TrainStrip(strip, lambda);
        const StripState trained = Keep(strip, at);
        for (const bool intra : {false, true}) {
            Restore(strip, at, trained);
            PutStrip(strip, intra, [&] { PutWholeCodebooks(strip, !intra, lambda); });
            tried.emplace_back(Cost(strip, at, lambda), Keep(strip, at));
        }
        last = tried.back().first;  // the key frame's way
        const auto best = std::min_element(tried.begin(), tried.end(), [&](const auto& a, const auto& b) {
            const bool aFits = a.first.error <= kInterErrorFactor * last.error,
                       bFits = b.first.error <= kInterErrorFactor * last.error;
            return aFits != bFits ? aFits : a.first.total < b.first.total;
        });
        Restore(strip, at, best->second);
    }
};

CinepakEncoder::CinepakEncoder(int32_t width, int32_t height) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.width = std::max(width, 1);
    s.height = std::max(height, 1);
    s.blocksW = (s.width + 3) / 4;
    s.blocksH = (s.height + 3) / 4;
    s.cellsW = 2 * s.blocksW;
    s.cellsH = 2 * s.blocksH;
    s.cells.resize(static_cast<size_t>(s.cellsW) * s.cellsH);
    s.recon.resize(s.cells.size());
    const int64_t totalCells = static_cast<int64_t>(s.cells.size());
    const int32_t strips = static_cast<int32_t>(std::clamp<int64_t>((totalCells + kCellsPerStrip - 1) / kCellsPerStrip,
                                                                    1, std::min<int64_t>(kMaxStrips, s.blocksH)));
    for (int32_t i = 0; i <= strips; ++i) s.stripRows.push_back(s.blocksH * i / strips);
    s.v1.resize(static_cast<size_t>(strips));
    s.v4.resize(static_cast<size_t>(strips));
    s.lastFresh.resize(static_cast<size_t>(strips));
}

CinepakEncoder::~CinepakEncoder() = default;

const std::vector<uint8_t>& CinepakEncoder::Encode(const uint8_t* pixels, ptrdiff_t stride, bool key,
                                                   const CinepakSettings& settings) {
    State& s = *state_;
    key = key || !s.haveFrame || settings.grey != s.grey;
    s.grey = settings.grey;
    s.LoadCells(pixels, stride);
    const int32_t lambda = State::Lambda(settings.quality);
    s.out.clear();
    const size_t at = Begin(s.out, kFrameOwnCodebooks);
    PutU16(s.out, static_cast<uint32_t>(s.width));
    PutU16(s.out, static_cast<uint32_t>(s.height));
    const int strips = static_cast<int>(s.v1.size());
    PutU16(s.out, static_cast<uint32_t>(strips));
    for (int strip = 0; strip < strips; ++strip) s.CodeStrip(strip, key, lambda);
    End(s.out, at);
    s.haveFrame = true;
    return s.out;
}

}  // namespace kiv
