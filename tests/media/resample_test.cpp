/*
 * Checks Resample24 byte for byte against Reference, a slow model of the same scheme, and
 * ImgResample on whole images. Pattern supplies source pixels that are the same on each run,
 * Resampled calls the routine on a prefilled buffer, and ExpectLikeReference compares the two
 * results over many pairs of sizes. Since truncation at each step shows in the bytes, the model
 * must keep the order of steps: rows are reduced before the columns are resized, but enlarged
 * after them. Further tests pin hand-computed values, very long averaging runs, pixel depths, use
 * of one image as source and destination, and errors for bad sizes.
 */
#include "media/resample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "media/image.h"

namespace {

using namespace kiv;
using Bytes = std::vector<uint8_t>;

// The value 1.0 in the fixed-point positions. Steps are integer quotients rounded down, so 4
// pixels stretched to 7 give a step of 57142, not 57142.86; the reference has to lose the same
// fraction to pick the same pixels.
constexpr int64_t kOne = 100000;

// A plain reading of the resampling scheme, one step after the other: rows averaged into an
// intermediate image, each row resized through a row buffer, then the rows enlarged in place in
// the destination block by passes of alternating direction.
class Reference {
public:
    Reference(const Bytes& src, int sw, int sh, int w, int h) : w_(w), h_(h), block_(size_t(3) * w * h) {
        Bytes rows = src;
        int rowCount = sh;
        // The quotient is 0 just when h is less than sh. In that case the rows are averaged first;
        // otherwise all sh rows go through Columns, fill the top of the block, and are spread by
        // MoreRows. Either way rowCount is at most h, so the lines fit the block.
        if (h / sh == 0) {
            rows = FewerRows(src, sw, sh, h);
            rowCount = h;
        }
        for (int r = 0; r < rowCount; ++r) {
            const Bytes line = Columns(Bytes(rows.begin() + 3 * sw * r, rows.begin() + 3 * sw * (r + 1)), w);
            std::memcpy(&block_[size_t(3) * w * r], line.data(), line.size());
        }
        if (h / sh >= 1) MoreRows(sh);
    }
    const Bytes& result() const { return block_; }

private:
    static Bytes FewerRows(const Bytes& src, int sw, int sh, int h) {
        // Here a is where the current output row ends in the source and s is how much source has
        // been consumed. With 3 rows to 2 the step is 150000: the first output row takes source
        // rows 0 and 1 (s reaches 200000, past 150000), the second takes row 2 alone.
        const int64_t yStep = int64_t{sh} * kOne / h;
        Bytes out(size_t(3) * sw * h);
        int64_t a = 0, s = 0;
        int row = 0;
        for (int j = 0; j < h; ++j) {
            std::vector<uint64_t> sum(src.begin() + 3 * sw * row, src.begin() + 3 * sw * (row + 1));
            int count = 1;
            ++row;
            a += yStep;
            s += kOne;
            if (a > s) {
                do {
                    if (row >= sh) break;
                    for (int i = 0; i < 3 * sw; ++i) sum[i] += src[size_t(3) * sw * row + i];
                    ++row;
                    ++count;
                    s += kOne;
                } while (s < a);
            }
            // The quotient is rounded down, so 10 and 15 average to 12.
            for (int i = 0; i < 3 * sw; ++i) out[size_t(3) * sw * j + i] = uint8_t(sum[i] / count);
        }
        return out;
    }

    // Resizes one row in one of two ways. A shrinking row averages runs of pixels, as FewerRows
    // does with rows. Any other row is doubled as often as the whole factor allows and then
    // stretched by the remaining fraction; at equal width neither step changes it.
    static Bytes Columns(const Bytes& row, int w) {
        const int sw = int(row.size() / 3);
        const int64_t xStep = int64_t{sw} * kOne / w;
        if (xStep > kOne) {
            Bytes out;
            int64_t a = 0, s = 0;
            int x = 0;
            while (int(out.size()) < 3 * w) {
                uint64_t sum[3] = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
                int count = 1;
                ++x;
                a += xStep;
                s += kOne;
                if (a >= s) {
                    while (s < a && x < sw) {
                        for (int c = 0; c < 3; ++c) sum[c] += row[3 * x + c];
                        ++x;
                        ++count;
                        s += kOne;
                    }
                }
                for (uint64_t v : sum) out.push_back(uint8_t(v / count));
            }
            return out;
        }
        Bytes cur = row;
        // Halving the factor counts the doublings: from 1 pixel to 7 it goes 7, 3, 1, which makes
        // two doublings and 4 pixels. The stretch below supplies the other 3.
        for (int factor = w / sw; factor > 1; factor /= 2) {
            Bytes doubled;
            const int n = int(cur.size() / 3);
            for (int k = 0; k < n; ++k) {
                // The last pixel has no right neighbour and is averaged with itself, so {10, 20}
                // doubles to {10, 15, 20, 20}.
                const int next = k + 1 < n ? k + 1 : k;
                for (int c = 0; c < 3; ++c) doubled.push_back(cur[3 * k + c]);
                for (int c = 0; c < 3; ++c) doubled.push_back(uint8_t((cur[3 * k + c] + cur[3 * next + c]) >> 1));
            }
            cur = doubled;
        }
        const int64_t step = int64_t(cur.size()) * kOne / (3 * int64_t{w});
        if (step >= kOne) return cur;
        Bytes out;
        const int n = int(cur.size() / 3);
        int64_t a = 0, s = 0;
        // Each pixel is copied, and a midpoint follows it while a lags behind s. For 4 pixels to
        // 7, the first three each give a copy and a midpoint, and the fourth gives its copy only,
        // because the row is then full. Without the size tests an eighth pixel would be added.
        for (int k = 0; k < n && int(out.size()) < 3 * w; ++k) {
            for (int c = 0; c < 3; ++c) out.push_back(cur[3 * k + c]);
            s += kOne;
            a += step;
            if (a < s && int(out.size()) < 3 * w) {
                const int next = k + 1 < n ? k + 1 : k;
                for (int c = 0; c < 3; ++c) out.push_back(uint8_t((cur[3 * k + c] + cur[3 * next + c]) >> 1));
                a += step;
            }
        }
        return out;
    }

    uint8_t* Row(int r) { return &block_[size_t(3) * w_ * r]; }
    // Passing the same row twice copies it unchanged, since (v + v) >> 1 is v. The bytes are added
    // as int, so the sum can't wrap.
    void Write(int pos, const Bytes& a, const Bytes& b) {
        for (int i = 0; i < 3 * w_; ++i) Row(pos)[i] = uint8_t((a[i] + b[i]) >> 1);
    }
    // Returns a copy. MoreRows needs that, because a write may land on the very row just read.
    Bytes Read(int pos) { return Bytes(Row(pos), Row(pos) + 3 * w_); }

    // The rows of the current image lie at first..first + count - 1 of the block.
    void MoreRows(int count) {
        // Each doubling writes towards the rows it has yet to read and never passes them: rows at
        // the top are spread from the bottom up, which leaves the result at the bottom, and the
        // next pass runs downwards. The variable up therefore also says where the rows lie now.
        int first = 0;
        bool up = true;
        for (int factor = h_ / count; factor > 1; factor /= 2, up = !up) {
            if (up) {
                int pos = h_ - 1;
                for (int k = count - 1; k >= 0; --k) {
                    const Bytes row = Read(first + k), above = Read(first + (k > 0 ? k - 1 : k));
                    Write(pos--, row, row);
                    Write(pos--, row, above);
                }
                first = h_ - 2 * count;
            } else {
                int pos = 0;
                for (int k = 0; k < count; ++k) {
                    const Bytes row = Read(first + k), below = Read(first + (k + 1 < count ? k + 1 : k));
                    Write(pos++, row, row);
                    Write(pos++, row, below);
                }
                first = 0;
            }
            count *= 2;
        }
        // The last partial stretch uses the same test as in Columns, running in the direction that
        // is next in turn. If count already equals h_, the rows fill the block and nothing is left
        // to do.
        const int64_t step = int64_t{count} * kOne / h_;
        if (step >= kOne) return;
        int64_t a = 0, s = 0;
        if (up) {
            int pos = h_ - 1;
            for (int k = count - 1; k >= 0 && pos >= 0; --k) {
                const Bytes row = Read(first + k), above = Read(first + (k > 0 ? k - 1 : k));
                Write(pos--, row, row);
                s += kOne;
                a += step;
                if (a < s && pos >= 0) {
                    Write(pos--, row, above);
                    a += step;
                }
            }
        } else {
            int pos = 0;
            for (int k = 0; k < count && pos < h_; ++k) {
                const Bytes row = Read(first + k), below = Read(first + (k + 1 < count ? k + 1 : k));
                Write(pos++, row, row);
                s += kOne;
                a += step;
                if (a < s && pos < h_) {
                    Write(pos++, row, below);
                    a += step;
                }
            }
        }
    }

    int w_, h_;
    Bytes block_;
};

// A linear congruential generator with a fixed seed; the 32-bit product wraps by design, and each
// byte comes from bits 16 to 23.
Bytes Pattern(int w, int h) {
    Bytes px(size_t(3) * w * h);
    uint32_t v = 12345;
    for (auto& b : px) {
        v = v * 1103515245 + 12345;
        b = uint8_t(v >> 16);
    }
    return px;
}

Bytes Resampled(const Bytes& src, int sw, int sh, int w, int h, uint8_t fill) {
    Bytes out(size_t(3) * w * h, fill);
    Resample24(src.data(), sw, sh, out.data(), w, h);
    return out;
}

// A fatal assertion leaves only this helper, so a sweep goes on and reports the other failing
// sizes too.
void ExpectLikeReference(int sw, int sh, int w, int h) {
    const Bytes src = Pattern(sw, sh);
    const Bytes ours = Resampled(src, sw, sh, w, h, 0x00);
    ASSERT_EQ(ours, Reference(src, sw, sh, w, h).result()) << sw << "x" << sh << " to " << w << "x" << h;
    // Every pixel is written: a different fill leaves no trace.
    ASSERT_EQ(ours, Resampled(src, sw, sh, w, h, 0xFF)) << sw << "x" << sh << " to " << w << "x" << h;
}

const int kSizes[] = {1, 2, 3, 4, 5, 7, 9, 16, 17, 31, 100, 257, 600};

TEST(Resample, AgreesWithAPlainReadingOverASweepOfSizes) {
    // The first call varies the width, the second the height, and the third enlarges one axis
    // while shrinking the other. The fixed axes cover a doubling plus a stretch (3 to 7) and a
    // stretch alone (3 to 5).
    for (int from : kSizes) {
        for (int to : kSizes) {
            ExpectLikeReference(from, 3, to, 7);
            ExpectLikeReference(3, from, 5, to);
            ExpectLikeReference(from, to, to, from);
        }
    }
}

TEST(Resample, ShrinksByFactorsOf256AndMore) {
    ExpectLikeReference(1000, 1, 3, 1);
    ExpectLikeReference(1, 1500, 1, 5);
    // A flat image stays flat, however long the runs.
    const Bytes flat(size_t(3) * 2000 * 600, 200);
    EXPECT_EQ(Resampled(flat, 2000, 600, 3, 2, 0), Bytes(18, 200));
    // A run of white pixels whose sum passes 32 bits.
    const int wide = 16843010;
    // 16843009 pixels of 255 add up to 4294967295, the largest 32-bit value, so one more pixel
    // would wrap a 32-bit sum and spoil the average.
    EXPECT_EQ(Resampled(Bytes(size_t(3) * wide, 255), wide, 1, 1, 1, 0), Bytes(3, 255));
}

TEST(Resample, RowsAndColumnsAverageAndInterpolate) {
    const struct {
        Bytes in;
        int w;
        Bytes out, down;  // across a row; down a column, whose first doubling runs from the bottom
    } cases[] = {
        {{10, 20}, 4, {10, 15, 20, 20}, {10, 10, 15, 20}},
        {{10, 20, 30, 40}, 2, {15, 35}, {15, 35}},
        {{10, 20, 30}, 1, {20}, {20}},
    };
    for (const auto& c : cases) {
        const int n = int(c.in.size());
        const auto pixels = [](const Bytes& values) {
            Bytes px;
            for (uint8_t v : values) px.insert(px.end(), 3, v);
            return px;
        };
        EXPECT_EQ(Resampled(pixels(c.in), n, 1, c.w, 1, 0), pixels(c.out));
        EXPECT_EQ(Resampled(pixels(c.in), 1, n, 1, c.w, 0), pixels(c.down));
    }
    // 100 rows to 50 average the rows in pairs.
    const Bytes src = Pattern(4, 100);
    const Bytes out = Resampled(src, 4, 100, 4, 50, 0);
    // A row of 4 pixels is 12 bytes, so output row j averages the source rows that start at bytes
    // 24 * j and 24 * j + 12.
    for (int j = 0; j < 50; ++j)
        for (int i = 0; i < 12; ++i) ASSERT_EQ(out[12 * j + i], (src[24 * j + i] + src[24 * j + 12 + i]) >> 1);
}

TEST(Resample, ImagesComeBackAt24BitsAndTheSourceMayBeTheDestination) {
    for (int32_t bpp : {8, 24, 32}) {
        Image src, dst;
        _imgalloc_(*src, 6, 4, bpp, 1, "Test.src");
        for (int32_t i = 0; i < src->size; ++i) src->data[i] = uint8_t(i * 7);
        SetGrayPalette(src->pal);
        ImgResample(*src, *dst, 6, 4);
        EXPECT_EQ(dst->bpp, 24);
        EXPECT_EQ(dst->size, 72);
        if (bpp == 24) {
            EXPECT_EQ(std::memcmp(dst->data, src->data, 72), 0);
        }
        // Width shrinks from 6 to 3 while height grows from 4 to 9, and the result must replace
        // the source's own size and depth: 3 * 9 * 3 is 81 bytes.
        ImgResample(*src, *src, 3, 9);
        EXPECT_EQ(src->width, 3);
        EXPECT_EQ(src->height, 9);
        EXPECT_EQ(src->bpp, 24);
        EXPECT_EQ(src->size, 81);
    }
}

TEST(Resample, BadSizesFailAndLeaveTheDestination) {
    Image src, dst;
    _imgalloc_(*src, 4, 4, 24, 1, "Test.src");
    _imgalloc_(*dst, 2, 2, 24, 1, "Test.dst");
    // Counted after both images exist, so an equal count later shows that the failed call neither
    // kept a new block nor released one.
    const int32_t blocks = MemCount();
    for (const auto& [w, h] : {std::pair{0, 4}, {4, -1}}) {
        const ExportBase base;
        try {
            Monitored("Test.Routine", [&] { ImgResample(*src, *dst, w, h); });
            ADD_FAILURE() << "no error";
        } catch (const EMon&) {
            EXPECT_EQ(GetErrorGroup(), 4);
            EXPECT_EQ(GetErrorCode(), 1);
        }
        EXPECT_EQ(dst->width, 2);
        EXPECT_EQ(MemCount(), blocks);
    }
}

}  // namespace
