#include "formats/movie/hav_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <emmintrin.h>

#include "formats/movie/code_limit.h"
#include "foundation/memory.h"

namespace kiv {
namespace {

constexpr int64_t kMaxRunPixels = 767;
constexpr int64_t kMaxSkip = 49089;
constexpr int64_t kShortSkip = 65;
constexpr int64_t kFastRowCopy = 65;
constexpr int64_t kBestRowCopy = 129;
constexpr int64_t kMaxMatch = 766;
constexpr int64_t kWindowRows = 12;
constexpr uint32_t kDictSize = 1024;
// The dictionary's entries of 2 bytes, of 3 bytes, of 4 to 7 and of 8 or more form four sets of
// chains, keyed by their first 2, 3, 4 and 8 bytes.
constexpr uint32_t kDictHashBits = 12;
constexpr uint32_t kDictHashes = 4U << kDictHashBits;
// Each band has chains on four levels, of positions whose first 2, 4, 6 or 8 bytes hash alike. A
// candidate that beats a match of n bytes starts with the same n + 1 bytes, so a search that holds a
// match of kLevelBytes[l] - 1 bytes finds every candidate that can beat it on level l's chain, in the
// same order, among fewer others.
constexpr int kLevels = 4;
constexpr int64_t kLevelBytes[kLevels] = {2, 4, 6, 8};
// Ten bits keep each band's heads small enough to stay in the cache between the rows that use them.
constexpr uint32_t kHashBits = 10;
constexpr uint32_t kHashes = 1U << kHashBits;
// Positions that start with a run of at least kFlatBytes equal bytes also lie on a chain of the run's
// value and length (longer runs than any match all count as kFlatCap). A candidate whose run is
// shorter or longer than p's run of r bytes parts from p within r + 1 bytes, so once a search holds
// a match of r bytes, only the candidates on p's flat chain can beat it.
constexpr int64_t kFlatBytes = 8;
constexpr int64_t kFlatCap = kMaxMatch + 1;
// Runs are rare enough for few heads.
constexpr uint32_t kFlatHashBits = 8;
constexpr uint32_t kFlatHashes = 1U << kFlatHashBits;
constexpr int kFlatLevel = kLevels;  // the flat chain's link and head follow the levels'
constexpr int kChains = kLevels + 1;
constexpr uint32_t kNone = 0xFFFFFFFFU;
constexpr uint32_t kDictCode = 0x200;
constexpr uint32_t kWindowCode = 0x600;

// Strip geometry: row bytes and total bytes.
struct Strip {
    const uint8_t* s;
    int64_t r;
    int64_t total;
    int32_t bypp;
};

// The count code of 2..767 as a number of bits and their value: c in 2k bits for
// 2^k <= c < 2^(k+1), else c - 256 in 16 bits.
struct Code {
    int bits;
    uint64_t value;
};
Code CountCode(int64_t c) {
    const auto u = static_cast<uint32_t>(c);
    if (c >= 256) return {16, u - 256};
    return {2 * (static_cast<int>(std::bit_width(u)) - 1), u};
}

// Bits are packed from the top of a 64-bit accumulator. Each call stores all eight of its bytes
// and moves the cursor past the whole ones, so that no branch depends on how full it is; the
// output needs 8 bytes beyond the code for it.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : start_(out), cursor_(out) {}

    // Appends count bits (0..56) of a value that holds no others, most significant first.
    void Put(int count, uint64_t value) {
        acc_ |= value << ((64 - used_ - count) & 63);
        used_ += count;
        const uint64_t bigEndian = __builtin_bswap64(acc_);
        std::memcpy(cursor_, &bigEndian, 8);
        const int whole = used_ & ~7;
        cursor_ += whole / 8;
        acc_ <<= whole;
        used_ -= whole;
    }

    // Counts below 2 or above 767 write nothing.
    void Count(int64_t c) {
        if (c < 2 || c > kMaxRunPixels) return;
        const Code code = CountCode(c);
        Put(code.bits, code.value);
    }

    // The bytes that the code takes so far, counted in whole 32-bit words.
    int64_t Written() const { return ((cursor_ - start_) * 8 + used_) / 32 * 4; }

    // Writes out the pending bits padded with zero bits; returns the bytes of the code.
    int64_t Flush() {
        if (used_ > 0) *cursor_++ = static_cast<uint8_t>(acc_ >> 56);
        acc_ = 0;
        used_ = 0;
        return cursor_ - start_;
    }

private:
    uint8_t* start_;
    uint8_t* cursor_;
    uint64_t acc_ = 0;
    int used_ = 0;  // bits in the accumulator, below 8 between calls
};

// Reads the stream most significant bit first through a 64-bit window.
class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> code) : code_(code) {}

    uint32_t Get(int count) {
        if (!Fill(count)) return 0;
        bits_ -= count;
        return static_cast<uint32_t>((window_ >> bits_) & ((uint64_t{1} << count) - 1));
    }

    int64_t Count() {
        int zeros = 0;
        while (zeros < 7 && Get(1) == 0 && !failed_) ++zeros;
        if (failed_) return 0;
        if (zeros == 7) return Get(9) + 256;
        // The leading 1 is read; the rest of the 2(z + 1)-bit code follows.
        return static_cast<int64_t>((1U << (zeros + 1)) | Get(zeros + 1));
    }

    bool Failed() const { return failed_; }

private:
    bool Fill(int count) {
        while (bits_ < count) {
            if (next_ >= code_.size()) {
                failed_ = true;
                return false;
            }
            window_ = window_ << 8 | code_[next_++];
            bits_ += 8;
        }
        return true;
    }

    std::span<const uint8_t> code_;
    size_t next_ = 0;
    uint64_t window_ = 0;
    int bits_ = 0;
    bool failed_ = false;
};

// HVMatchLen_: equal leading bytes of a and b, at most limit.
int64_t HVMatchLen_(int64_t limit, const uint8_t* a, const uint8_t* b) {
    int64_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + std::countr_zero(x ^ y) / 8;
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// Whether the n bytes at a and b are equal, compared from the far end, where most candidates that
// cannot beat a match of n - 1 bytes differ.
bool SameBackwards(const uint8_t* a, const uint8_t* b, int64_t n) {
    if (a[n - 1] != b[n - 1]) return false;
    for (n -= 1; n >= 8; n -= 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a + n - 8, 8);
        std::memcpy(&y, b + n - 8, 8);
        if (x != y) return false;
    }
    while (n > 0 && a[n - 1] == b[n - 1]) --n;
    return n == 0;
}

// HVRunLen_: the bytes of the run of pixels equal to the first, at most maxPixels; 0 when the
// first two differ. The pixels that equal the first are those whose bytes equal the bytes one pixel
// further on, so the run is measured as a match of the strip against itself.
int64_t HVRunLen_(int64_t bypp, int64_t maxPixels, const uint8_t* p) {
    if (maxPixels < 2) return 0;
    const int64_t pixels = 1 + HVMatchLen_((maxPixels - 1) * bypp, p, p + bypp) / bypp;
    return pixels >= 2 ? pixels * bypp : 0;
}

// The pixel of a run: one byte; a 16-bit value high byte first; 24 bits as bytes 0, 2, 1.
template <int32_t Bypp>
uint64_t RunValue(const uint8_t* p) {
    if constexpr (Bypp == 1) return p[0];
    if constexpr (Bypp == 2) return uint64_t{p[1]} << 8 | p[0];
    return uint64_t{p[0]} << 16 | uint64_t{p[2]} << 8 | p[1];
}

void PutRunValue(BitWriter& out, int32_t bypp, const uint8_t* p) {
    if (bypp == 1)
        out.Put(8, p[0]);
    else if (bypp == 2)
        out.Put(16, static_cast<uint32_t>(p[1] << 8 | p[0]));
    else
        out.Put(24, static_cast<uint32_t>(p[0] << 16 | p[2] << 8 | p[1]));
}

void StoreRunValue(uint32_t value, int32_t bypp, uint8_t* pixel) {
    if (bypp == 1) {
        pixel[0] = static_cast<uint8_t>(value);
    } else if (bypp == 2) {
        pixel[0] = static_cast<uint8_t>(value);
        pixel[1] = static_cast<uint8_t>(value >> 8);
    } else {
        pixel[0] = static_cast<uint8_t>(value >> 16);
        pixel[1] = static_cast<uint8_t>(value);
        pixel[2] = static_cast<uint8_t>(value >> 8);
    }
}

// Skips of up to 65 bytes have a short code; longer ones a count of 64-byte steps.
void PutSkip(BitWriter& out, int64_t n, int prefixBits, uint32_t shortPrefix, uint32_t longPrefix) {
    if (n <= kShortSkip) {
        out.Put(prefixBits, shortPrefix);
        out.Put(6, static_cast<uint32_t>(n - 2));
    } else {
        out.Put(prefixBits, longPrefix);
        out.Put(6, static_cast<uint32_t>((n - 66) % 64));
        out.Count((n + 62) / 64);
    }
}

// Copies forward byte by byte, so that a source overlapping the bytes written repeats them.
void CopyForward(uint8_t* dst, const uint8_t* src, int64_t n) {
    for (int64_t i = 0; i < n; ++i) dst[i] = src[i];
}

void FillRun(uint8_t* dst, uint32_t value, int32_t bypp, int64_t pixels) {
    uint8_t pixel[3];
    StoreRunValue(value, bypp, pixel);
    if (bypp == 1) {
        std::memset(dst, pixel[0], static_cast<size_t>(pixels));
        return;
    }
    for (int64_t i = 0; i < pixels; ++i) std::memcpy(dst + i * bypp, pixel, static_cast<size_t>(bypp));
}

// The symbols that both streams share, read after their prefixes.
enum class Decoded { Go, End, Fail };

// A run: the pixel's value and the count of pixels.
bool DecodeRun(BitReader& in, int32_t bypp, uint8_t* d, int64_t& pos, int64_t end) {
    const uint32_t value = in.Get(8 * bypp);
    const int64_t pixels = in.Count();
    if (in.Failed() || pos + pixels * bypp > end) return false;
    FillRun(d + pos, value, bypp, pixels);
    pos += pixels * bypp;
    return true;
}

// A skip of 2..65 bytes, or a long one of 66..49089, whose prefix read while the strip is
// complete ends the stream.
Decoded DecodeSkip(BitReader& in, bool longSkip, int64_t& pos, int64_t end) {
    if (in.Failed()) return Decoded::Fail;
    if (longSkip && pos == end) return Decoded::End;
    const int64_t rest = in.Get(6);
    const int64_t n = longSkip ? 64 * in.Count() + rest - 62 : rest + 2;
    if (in.Failed() || pos + n > end) return Decoded::Fail;
    pos += n;
    return Decoded::Go;
}

// ---- FAST -------------------------------------------------------------------------------------

enum class Kind { Literal, Skip, Run, RowAbove, Dictionary, Window };

struct Choice {
    Kind kind = Kind::Literal;
    int64_t length = 1;
    int32_t gain = 0;
    uint32_t index = 0;  // dictionary entry, or window code v
};

uint64_t Load8(const uint8_t* p) {
    uint64_t v = 0;
    std::memcpy(&v, p, 8);
    return v;
}

// One bit for each of the 64 bytes at a: set where it equals the byte at b.
uint64_t EqualBits(const uint8_t* a, const uint8_t* b) {
    uint64_t bits = 0;
    for (int64_t k = 0; k < 4; ++k) {
        __m128i x, y;
        std::memcpy(&x, a + 16 * k, 16);
        std::memcpy(&y, b + 16 * k, 16);
        bits |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))} << (16 * k);
    }
    return bits;
}

// The 64 bits of a mask from bit i on.
uint64_t Bits(const uint64_t* mask, int64_t i) {
    __extension__ using Pair = unsigned __int128;
    const uint64_t* m = mask + static_cast<uint64_t>(i) / 64;
    return static_cast<uint64_t>((Pair{m[1]} << 64 | m[0]) >> (static_cast<uint64_t>(i) % 64));
}

// The positions that FAST's masks describe: start from base to startEnd, the others to maskEnd,
// which lies 64 positions further unless the strip ends first.
struct MaskSpan {
    int64_t base;
    int64_t startEnd;
    int64_t maskEnd;
    bool cut;  // the masks end before the strip does
};

// FAST's masks of one bit a byte over about 4096 positions of a strip: where a byte equals the
// reference (same), the byte one pixel on (run) and the byte one row above (up), and where a
// symbol other than a literal can start (start). A skip, run or copy is then as long as the set
// bits from its position, and the literals up to the next symbol are found 64 at a time. Bits of
// positions past the span or the strip stay clear; each mask has two clear words beyond those
// filled, which Bits and Ones read.
template <int32_t Bypp>
class FastMasks {
public:
    static constexpr int64_t kWords = 64;              // the words of start
    static constexpr int64_t kMaskWords = kWords + 1;  // the others reach one word further

    // Makes the masks for the positions from on.
    MaskSpan Fill(const Strip& st, const uint8_t* ref, int64_t from) {
        const int64_t maskEnd = std::min(st.total, from + 64 * kMaskWords);
        for (int64_t w = 0; w < kMaskWords; ++w) FillWord(st, ref, from + 64 * w, maskEnd, w);
        for (int64_t w = 0; w < kWords; ++w) {
            auto next = [w](const uint64_t* m, int k) { return m[w] >> k | m[w + 1] << (64 - k); };
            uint64_t runs = run[w];
            if constexpr (Bypp >= 2) runs &= next(run, 1);
            if constexpr (Bypp == 3) runs &= next(run, 2);
            start[w] = runs | (same[w] & next(same, 1)) | (up[w] & next(up, 1));
        }
        return {from, std::min(st.total, from + 64 * kWords), maskEnd, maskEnd < st.total};
    }

    // The first position from p on where a symbol other than a literal can start, or the end of
    // the span.
    int64_t NextStart(const MaskSpan& span, int64_t p) const {
        for (int64_t i = p - span.base; span.base + i < span.startEnd; i += 64) {
            const uint64_t bits = Bits(start, i);
            if (bits != 0) return span.base + i + std::countr_zero(bits);
        }
        return span.startEnd;
    }

    // The set bits of a mask from p on, at most cap; past the masks' end the bytes at a and b
    // (those of position p) are compared. A position where a symbol can start has 64 bits of the
    // masks after it, or all that the strip has, so a shorter count is the whole.
    static int64_t Ones(const uint64_t* mask, const MaskSpan& span, int64_t p, int64_t cap, const uint8_t* a,
                        const uint8_t* b) {
        const int k = std::countr_one(Bits(mask, p - span.base));
        return k < 64 ? std::min<int64_t>(k, cap) : LongOnes(mask, span, p, cap, a, b);
    }

    uint64_t same[kMaskWords + 2] = {};
    uint64_t run[kMaskWords + 2] = {};
    uint64_t up[kMaskWords + 2] = {};
    uint64_t start[kWords + 1] = {};

private:
    static int64_t LongOnes(const uint64_t* mask, const MaskSpan& span, int64_t p, int64_t cap, const uint8_t* a,
                            const uint8_t* b) {
        int64_t n = 64;
        for (int64_t i = p - span.base + 64; n < cap; i += 64) {
            const int k = std::countr_one(Bits(mask, i));
            n += k;
            if (k < 64) break;
        }
        if (n >= cap) return cap;
        if (p + n == span.maskEnd && span.cut) n += HVMatchLen_(cap - n, a + n, b + n);
        return n;
    }

    // The word of the masks for the positions a .. a + 63.
    void FillWord(const Strip& st, const uint8_t* ref, int64_t a, int64_t maskEnd, int64_t w) {
        const uint8_t* s = st.s;
        if (a + 64 <= maskEnd && a + 64 + Bypp <= st.total && a >= st.r) {
            same[w] = ref != nullptr ? EqualBits(s + a, ref + a) : 0;
            run[w] = EqualBits(s + a, s + a + Bypp);
            up[w] = EqualBits(s + a, s + a - st.r);
            return;
        }
        uint64_t equal = 0, pixel = 0, above = 0;
        for (int64_t i = 0; i < 64 && a + i < maskEnd; ++i) {
            const int64_t q = a + i;
            equal |= uint64_t{ref != nullptr && s[q] == ref[q]} << i;
            pixel |= uint64_t{q + Bypp < st.total && s[q] == s[q + Bypp]} << i;
            above |= uint64_t{q >= st.r && s[q] == s[q - st.r]} << i;
        }
        same[w] = equal;
        run[w] = pixel;
        up[w] = above;
    }
};

// The six bytes from i as literals of 9 bits, the first at the top; bytes past the strip's end
// count as 0.
uint64_t SixLiterals(const Strip& st, int64_t i) {
    uint64_t bytes = 0;
    if (i + 8 <= st.total)
        bytes = Load8(st.s + i);
    else
        for (int64_t k = i; k < st.total && k < i + 6; ++k) bytes |= uint64_t{st.s[k]} << (8 * (k - i));
    // Byte j goes from bit 45 - 8j to 45 - 9j: bytes 4 and 5 move by 4 more bits, then bytes 2
    // and 3 by 2, then the odd ones by 1.
    constexpr auto range = [](int lo, int hi) { return ((uint64_t{1} << (hi + 1)) - 1) & ~((uint64_t{1} << lo) - 1); };
    constexpr uint64_t by4 = range(5, 20);
    constexpr uint64_t by2 = range(21, 36);
    constexpr uint64_t by1 = range(37, 44) | range(19, 26) | range(1, 8);
    constexpr uint64_t marks = 0x100ULL * (1 | 1ULL << 9 | 1ULL << 18 | 1ULL << 27 | 1ULL << 36 | 1ULL << 45);
    uint64_t code = (__builtin_bswap64(bytes) >> 11) & range(5, 52);
    code = (code & ~by4) | (code & by4) >> 4;
    code = (code & ~by2) | (code & by2) >> 2;
    code = (code & ~by1) | (code & by1) >> 1;
    return code | marks;
}

// The literals from .. to - 1, six to a call; a call for none writes nothing.
void PutLiterals(BitWriter& bits, const Strip& st, int64_t from, int64_t to) {
    int64_t i = from;
    do {
        const int64_t n = std::min<int64_t>(to - i, 6);
        bits.Put(static_cast<int>(9 * n), SixLiterals(st, i) >> (9 * (6 - n)));
        i += 6;
    } while (i < to);
}

// Chooses and writes the FAST symbol at p, where one other than a literal can start (so that a
// skip shorter than 2 bytes gives way to a run or a copy); returns its length. The kinds follow
// each other unpredictably, so all three lengths are measured, the choice is made by selection
// and only a long skip takes a branch of its own.
template <int32_t Bypp>
int64_t PutFastSymbol(BitWriter& bits, const FastMasks<Bypp>& m, const MaskSpan& span, const Strip& st,
                      const uint8_t* ref, int64_t p) {
    const uint8_t* s = st.s + p;
    const int64_t left = st.total - p;
    // The masks are clear where no reference is given, and in the first row.
    const int64_t skip = m.Ones(m.same, span, p, std::min(kMaxSkip, left), s, ref != nullptr ? ref + p : s);
    const int64_t maxPixels = std::min(kMaxRunPixels, left / Bypp);
    const int64_t pixels = 1 + m.Ones(m.run, span, p, std::max<int64_t>(maxPixels - 1, 0) * Bypp, s, s + Bypp) / Bypp;
    const int64_t above = m.Ones(m.up, span, p, std::min(kFastRowCopy, left), s, p >= st.r ? s - st.r : s);
    const bool run = (skip < kMaxRunPixels * Bypp) & (pixels >= 2) & (pixels * Bypp > skip);
    int64_t length = run ? pixels * Bypp : skip;
    const bool copy = (length <= kFastRowCopy) & (above >= 2) & (above >= length);
    length = copy ? above : length;
    if (!run && !copy && length > kShortSkip) {
        const Code count = CountCode((length + 62) / 64);
        const uint64_t steps = 0b0111 << 6 | static_cast<uint64_t>((length - 66) % 64);
        bits.Put(10 + count.bits, steps << count.bits | count.value);
        return length;
    }
    const Code count = CountCode(pixels);
    const auto rest = static_cast<uint64_t>(length - 2) & 63;  // of a short skip or a copy
    int n = run ? 2 + 8 * Bypp + count.bits : 10;
    uint64_t value = run ? RunValue<Bypp>(s) << count.bits | count.value : 0b0110 << 6 | rest;
    n = copy ? 9 : n;
    value = copy ? 0b010 << 6 | rest : value;
    bits.Put(n, value);
    return length;
}

// The FAST coder for one pixel size. Its running state stays in locals, which the stores of the
// code cannot alias.
template <int32_t Bypp>
int32_t CodeFast(const Strip st, const uint8_t* ref, uint8_t* out) {
    // The coder tests its limit after each span of literals, so a span's code (9 bits a byte) and
    // the symbol after it must fit in the slack beyond the limit.
    static_assert(64 * FastMasks<Bypp>::kWords * 9 / 8 + 32 < kHavCodeSlack);
    const int64_t limit = CodeLimit(st.total);
    BitWriter bits(out);
    FastMasks<Bypp> masks;
    MaskSpan span = masks.Fill(st, ref, 0);
    for (int64_t p = 0; p < st.total;) {
        const int64_t next = masks.NextStart(span, p);
        PutLiterals(bits, st, p, next);
        p = next;
        if (p < span.startEnd) p += PutFastSymbol(bits, masks, span, st, ref, p);
        if (bits.Written() > limit) return 0;
        if (p >= span.startEnd && p < st.total) span = masks.Fill(st, ref, p);
    }
    bits.Put(10, 0b0111000000);
    if (bits.Written() > limit) return 0;
    return static_cast<int32_t>(bits.Flush());
}

}  // namespace

int32_t HVDCFast(std::span<const uint8_t> strip, std::span<uint8_t> out, const uint8_t* reference, int32_t width,
                 int32_t rows, int32_t bypp, bool delta) {
    const Strip st{strip.data(), int64_t{width} * bypp, int64_t{width} * bypp * rows, bypp};
    const uint8_t* ref = delta ? reference : nullptr;
    if (bypp == 1) return CodeFast<1>(st, ref, out.data());
    if (bypp == 2) return CodeFast<2>(st, ref, out.data());
    return CodeFast<3>(st, ref, out.data());
}

bool HVDUFast(std::span<const uint8_t> code, std::span<uint8_t> strip, int32_t width, int32_t rows, int32_t bypp) {
    const int64_t r = int64_t{width} * bypp;
    const int64_t end = r * rows;
    if (end <= 0 || static_cast<int64_t>(strip.size()) < end) return false;
    uint8_t* d = strip.data();
    BitReader in(code);
    int64_t pos = 0;
    for (;;) {
        if (in.Get(1) == 1) {  // literal
            const auto byte = static_cast<uint8_t>(in.Get(8));
            if (in.Failed() || pos >= end) return false;
            d[pos++] = byte;
        } else if (in.Get(1) == 0) {  // run
            if (!DecodeRun(in, bypp, d, pos, end)) return false;
        } else if (in.Get(1) == 0) {  // row above
            const int64_t n = in.Get(6) + 2;
            if (in.Failed() || pos < r || pos + n > end) return false;
            CopyForward(d + pos, d + pos - r, n);
            pos += n;
        } else {  // 0110 short skip; 0111 long skip, or the end of a complete strip
            const Decoded step = DecodeSkip(in, in.Get(1) == 1, pos, end);
            if (step != Decoded::Go) return step == Decoded::End;
        }
        if (in.Failed()) return false;
    }
}

// ---- BEST -------------------------------------------------------------------------------------

namespace {

// The shared dictionary: entry i holds a destination position and a length.
struct DictEntry {
    uint32_t back = kNone;
    uint32_t next = kNone;
    uint32_t length = 0;
    uint32_t pos = 0;
};

// The encoder's dictionary entry also keeps the first eight bytes at its position.
struct DictSlot {
    uint32_t back = kNone;
    uint32_t next = kNone;
    uint32_t length = 0;
    uint32_t pos = 0;
    uint64_t head = 0;
};

// The bytes of a match of n bytes among the first eight.
constexpr uint64_t HeadMask(int64_t n) { return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1; }

// X(c): the count code's extra length over its shortest form.
int32_t CountExtra(int64_t c) {
    int32_t extra = 0;
    for (const int64_t threshold : {3, 7, 15, 31, 63, 127, 255})
        if (c > threshold) extra += 2;
    return extra;
}

int32_t SkipGain(int64_t n) {
    const int64_t c = (n + 62) / 64;
    return static_cast<int32_t>(8 * n - 12 - (c > 1 ? 2 : 0) - CountExtra(c));
}
int32_t RunGain(int64_t n, int32_t bypp) {
    return static_cast<int32_t>(8 * n - 14 - CountExtra(n / bypp) - int64_t{8} * (bypp - 1));
}
int32_t CopyGain(int64_t n) { return static_cast<int32_t>(8 * n - 12); }
int32_t WindowGain(int64_t n) { return static_cast<int32_t>(8 * n - 14 - CountExtra(n)); }

// The fewest bytes of a window match that gain more than gain bits: 8n - 14 > gain, and the count's
// extra length adds at most two bytes.
int64_t WindowToBeat(int32_t gain) {
    int64_t n = std::max<int64_t>(2, (gain + 14) / 8 + 1);
    while (WindowGain(n) <= gain) ++n;
    return n;
}

class BestEncoder {
public:
    BestEncoder(const Strip& st, const uint8_t* ref, uint8_t* out)
        : st_(st),
          ref_(ref),
          bands_((st.r + 63) / 64),
          window_(kWindowRows * st.r),
          ringMask_(std::bit_ceil(static_cast<uint64_t>(window_)) - 1),
          bandHeads_(bands_ * kBandHeads, 900, "FF_HAV.HVDCBest.ChFrs"),
          ring_(kChains * static_cast<int64_t>(ringMask_ + 1), 901, "FF_HAV.HVDCBest.ChTab"),
          dict_(kDictSize, 902, "FF_HAV.HVDCBest.IdxTab"),
          dictHeads_(kDictHashes, 903, "FF_HAV.HVDCBest.IdxHeads"),
          bits_(out) {
        std::fill_n(bandHeads_.data(), bandHeads_.size(), kNone);
        std::fill_n(dictHeads_.data(), dictHeads_.size(), kNone);
        std::fill_n(dict_.data(), dict_.size(), DictSlot{});
    }

    int32_t Run() {
        const int64_t limit = CodeLimit(st_.total);
        for (int64_t p = 0; p < st_.total;) {
            const Choice c = Choose(p);
            Emit(p, c);
            if (c.kind == Kind::Window) EnterMatch(p, c.length);
            if (p + c.length == st_.total) {
                bits_.Put(12, 0b000111000000);
                return static_cast<int32_t>(bits_.Flush());
            }
            if (bits_.Written() > limit) return 0;
            EnterPositions(p, c.length);
            p += c.length;
        }
        return 0;
    }

private:
    // The hash of a position's first bytes, in bits bits.
    static uint32_t Hash(uint64_t bytes, uint32_t bits) {
        return static_cast<uint32_t>((bytes * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
    }
    // The chain of each level that a position whose first eight bytes are head belongs to in a band,
    // as an index into the band's heads.
    static void LevelChains(uint64_t head, size_t (&chain)[kChains]) {
        for (int l = 0; l < kLevels; ++l)
            chain[l] = size_t{kHashes} * l + Hash(head & HeadMask(kLevelBytes[l]), kHashBits);
    }
    // The flat chain of a run of length run of the byte value.
    // The positions of a run enter chains of falling lengths one after the other, so that these
    // lie side by side.
    static size_t FlatChain(uint32_t value, int64_t run) {
        const uint32_t start = (value * 2654435761U) >> (32 - kFlatHashBits);
        return kLevels * kHashes + ((start + static_cast<uint32_t>(run)) & (kFlatHashes - 1));
    }
    static constexpr size_t kBandHeads = kLevels * kHashes + kFlatHashes;
    // The bytes from q that equal the byte at q, at most kFlatCap, or 0 when they are fewer than
    // kFlatBytes; head holds the first eight bytes from q, and runEnd the end of the last run
    // measured at or before q, which moves on to the end of q's run.
    int64_t FlatRun(int64_t q, uint64_t head, int64_t& runEnd) const {
        if (head != (head & 255) * 0x0101010101010101ULL) return 0;
        if (q >= runEnd) runEnd = q + 1 + HVMatchLen_(st_.total - q - 1, st_.s + q, st_.s + q + 1);
        const int64_t run = std::min(runEnd - q, kFlatCap);
        return run >= kFlatBytes ? run : 0;
    }
    // The chain of the dictionary entries of a length whose first bytes are those of head: the
    // classes 2, 3, 4 to 7 and 8 or more, keyed by 2, 3, 4 and 8 bytes.
    static uint32_t DictChain(uint64_t head, int64_t length) {
        const int64_t bytes = length >= 8 ? 8 : std::min<int64_t>(length, 4);
        const auto chains = static_cast<uint32_t>(std::min<int64_t>(bytes, 5) - 2);
        return chains << kDictHashBits | Hash(head & HeadMask(bytes), kDictHashBits);
    }
    // The position that follows q on its chain of a level.
    uint32_t Link(int level, uint64_t q) const {
        return ring_[static_cast<int64_t>((ringMask_ + 1) * static_cast<uint64_t>(level) + (q & ringMask_))];
    }
    // The band of a column, which may lie up to 64 bytes before the row or past its end.
    int64_t Band(int64_t column) const {
        if (column < 0)
            column = st_.r >= 64 ? column + st_.r : (column % st_.r + st_.r) % st_.r;
        else if (column >= st_.r)
            column = st_.r >= 64 ? column - st_.r : column % st_.r;
        return column / 64;
    }

    Choice Choose(int64_t p) const {
        const uint8_t* s = st_.s;
        const int64_t left = st_.total - p;
        Choice c;
        if (ref_ != nullptr) {
            const int64_t n = HVMatchLen_(std::min(kMaxSkip, left), s + p, ref_ + p);
            if (n >= 2) c = Choice{Kind::Skip, n, SkipGain(n)};
        }
        if (c.length >= kMaxRunPixels * st_.bypp) return c;
        const int64_t run = HVRunLen_(st_.bypp, std::min(kMaxRunPixels, left / st_.bypp), s + p);
        if (run > 0 && RunGain(run, st_.bypp) > c.gain) c = Choice{Kind::Run, run, RunGain(run, st_.bypp)};
        if (c.length > kMaxRunPixels) return c;
        // The copy of the row above goes last, and wins over a dictionary reference only when longer,
        // over a window match only when it gains more: the searches before it look for those alone.
        const int64_t above = p >= st_.r ? HVMatchLen_(std::min(kBestRowCopy, left), s + p, s + p - st_.r) : 0;
        FindInDictionary(p, c, above);
        if (p > 0) FindInWindow(p, c, above);
        if (above >= 2 && CopyGain(above) > c.gain) c = Choice{Kind::RowAbove, above, CopyGain(above)};
        return c;
    }

    // The first eight bytes from p, zeros past the strip's end.
    uint64_t Head(int64_t p) const {
        if (p + 8 <= st_.total) return Load8(st_.s + p);
        uint64_t head = 0;
        for (int64_t i = p; i < st_.total; ++i) head |= uint64_t{st_.s[i]} << (8 * (i - p));
        return head;
    }

    // The longest entry that matches at p, the newest of equal length. Every chain lists its entries
    // newest first; an entry of a shorter class can only win where no longer one matches.
    void FindInDictionary(int64_t p, Choice& c, int64_t above) const {
        int64_t best = std::max(c.length, above) - 1;
        uint32_t found = kNone;
        const uint64_t head = Head(p);
        for (const int64_t length : {8, 4}) {
            if (length == 4 && (found != kNone || best >= 7)) break;  // none of 4 to 7 bytes can win
            for (uint32_t i = dictHeads_[DictChain(head, length)]; i != kNone; i = dict_[i].next) {
                const DictSlot& e = dict_[i];
                if (e.length > best && p + e.length <= st_.total && ((e.head ^ head) & HeadMask(e.length)) == 0 &&
                    (e.length <= 8 || std::memcmp(st_.s + e.pos + 8, st_.s + p + 8, e.length - 8) == 0)) {
                    best = e.length;
                    found = i;
                }
            }
        }
        for (int64_t length = 3; found == kNone && length > best && length >= 2; --length)
            for (uint32_t i = dictHeads_[DictChain(head, length)]; i != kNone; i = dict_[i].next) {
                const DictSlot& e = dict_[i];
                if (p + length <= st_.total && ((e.head ^ head) & HeadMask(length)) == 0) {
                    best = length;
                    found = i;
                    break;
                }
            }
        if (found != kNone && CopyGain(best) > c.gain) c = Choice{Kind::Dictionary, best, CopyGain(best), found};
    }

    // The window code v of a source d bytes back, or kNone when the distance cannot be coded.
    uint32_t WindowCode(int64_t d) const {
        const int64_t r = st_.r;
        const int64_t u = (d + r - 65) / r;
        if (d > u * r) {
            const int64_t o = u * r + 64 - d;
            return u >= 0 && u <= 11 && o >= 0 && o <= 63 ? static_cast<uint32_t>(o + 64 * u) : kNone;
        }
        const int64_t o = u * r - d;
        return u >= 1 && u <= 12 && o >= 0 && o <= 63 ? static_cast<uint32_t>(o + 64 * (u - 1) + 768) : kNone;
    }

    // The chain that a search holding a match of best bytes walks: the finest level whose bytes
    // every candidate that beats it shares with p, or p's flat chain once best covers p's run.
    static int WalkLevel(int64_t best, int64_t flat) {
        int level = 0;  // counted without branches, which would follow the data
        for (int l = 1; l < kLevels; ++l) level += static_cast<int>(best >= kLevelBytes[l] - 1);
        return best >= flat ? kFlatLevel : level;
    }

    void FindInWindow(int64_t p, Choice& c, int64_t above) const {
        const uint8_t* s = st_.s;
        const int64_t limit = std::min(kMaxMatch, st_.total - p);
        // Only a match that gains more than the candidate can replace it, and the longest match
        // is the first of those of its length whatever the threshold below it.
        const int32_t beat = above >= 2 ? std::max(c.gain, CopyGain(above) - 1) : c.gain;
        int64_t best = std::max({c.length, int64_t{2}, WindowToBeat(beat)}) - 1;
        if (best >= limit) return;
        uint32_t code = kNone;
        uint64_t beaten = HeadMask(best + 1);
        const int64_t column = column_;  // p is the next position to enter
        const int64_t last = Band(column + 63);
        size_t chain[kChains];
        const uint64_t head = Head(p);
        LevelChains(head, chain);
        int64_t runEnd = runEnd_;
        const int64_t run = FlatRun(p, head, runEnd);
        chain[kFlatLevel] = FlatChain(s[p], run);
        const int64_t flat = run > 0 ? run : kFlatCap;  // the best from which the flat chain serves
        for (int64_t band = Band(column - 64);; band = band + 1 == bands_ ? 0 : band + 1) {
            // Every chain lists the band's positions newest first.
            const uint32_t* heads = &bandHeads_[static_cast<size_t>(band) * kBandHeads];
            int level = WalkLevel(best, flat);
            uint32_t at = heads[chain[level]];
            while (at != kNone && best < limit) {
                // The rest of the chain has left the window.
                const int64_t d = p - at;
                if (d > window_) break;
                // A byte that differs before byte best + 1 leaves the match at most best long; the
                // first eight are compared at once. The comparison goes before the division.
                const uint8_t* q = s + at;
                uint32_t v = kNone;
                const uint64_t first = Head(at);
                if (((first ^ head) & beaten) == 0 && (best < 8 || SameBackwards(q + 8, s + p + 8, best - 7)))
                    v = WindowCode(d);
                if (v != kNone) {
                    best += 1 + HVMatchLen_(limit - best - 1, q + best + 1, s + p + best + 1);
                    beaten = HeadMask(best + 1);
                    code = v;
                    // The entry lies on p's finer chain when it starts with that chain's bytes (or, for
                    // the flat chain, its run ends where p's does). Otherwise that chain is walked from
                    // its head: its entries newer than this one lie on the chains walked so far, where
                    // they were passed over, and fail again.
                    const int finer = WalkLevel(best, flat);
                    if (finer != level) {
                        const bool on = finer == kFlatLevel ? q[flat] != s[p] : best >= kLevelBytes[finer];
                        level = finer;
                        if (!on) {
                            at = heads[chain[level]];
                            continue;
                        }
                    }
                }
                at = Link(level, at);
            }
            if (band == last) break;
        }
        if (code != kNone && WindowGain(best) > c.gain) c = Choice{Kind::Window, best, WindowGain(best), code};
    }

    void Emit(int64_t p, const Choice& c) {
        switch (c.kind) {
            case Kind::Literal: bits_.Put(10, 0x300U | st_.s[p]); break;
            case Kind::Run:
                bits_.Put(4, 0b0000);
                PutRunValue(bits_, st_.bypp, st_.s + p);
                bits_.Count(c.length / st_.bypp);
                break;
            case Kind::RowAbove:
                bits_.Put(5, 0b00010);
                bits_.Put(7, static_cast<uint32_t>(c.length - 2));
                break;
            case Kind::Skip: PutSkip(bits_, c.length, 6, 0b000110, 0b000111); break;
            case Kind::Dictionary: bits_.Put(12, kDictCode + c.index); break;
            case Kind::Window:
                bits_.Put(12, kWindowCode + c.index);
                bits_.Count(c.length);
                break;
        }
    }

    void EnterMatch(int64_t p, int64_t n) {
        const uint32_t i = write_;
        DictSlot& e = dict_[i];
        if (fill_ == kDictSize) {  // the oldest entry stands at the end of its chain
            if (e.back != kNone)
                dict_[e.back].next = kNone;
            else
                dictHeads_[DictChain(e.head, e.length)] = kNone;
        }
        const uint64_t first = Head(p);
        uint32_t& head = dictHeads_[DictChain(first, n)];
        e = DictSlot{kNone, head, static_cast<uint32_t>(n), static_cast<uint32_t>(p), first};
        if (head != kNone) dict_[head].back = i;
        head = i;
        write_ = (write_ + 1) % kDictSize;
        fill_ = std::min(fill_ + 1, kDictSize);
    }

    // Enters the positions from .. from + n - 1 into the window ring; the eight bytes that the chains
    // are keyed by lie inside the strip except within eight bytes of its end.
    void EnterPositions(int64_t from, int64_t n) {
        const int64_t inside = std::clamp(st_.total - 8, from, from + n);
        EnterRange<false>(from, inside);
        EnterRange<true>(inside, from + n);
    }

    // The running state stays in locals, which the table stores cannot alias.
    template <bool NearEnd>
    void EnterRange(int64_t from, int64_t to) {
        uint32_t* ring = ring_.data();
        const auto size = static_cast<int64_t>(ringMask_ + 1);
        uint32_t* heads = bandHeads_.data();
        const uint8_t* s = st_.s;
        int64_t column = column_;
        int64_t runEnd = runEnd_;
        for (int64_t q = from; q < to; ++q) {
            uint32_t* band = heads + static_cast<size_t>(column / 64) * kBandHeads;
            size_t chain[kChains];
            const uint64_t head = NearEnd ? Head(q) : Load8(s + q);
            LevelChains(head, chain);
            uint32_t* entry = ring + (static_cast<uint64_t>(q) & ringMask_);
            for (int l = 0; l < kLevels; ++l) {
                entry[l * size] = band[chain[l]];
                band[chain[l]] = static_cast<uint32_t>(q);
            }
            // Only positions on a flat chain are reached through its links.
            const int64_t run = FlatRun(q, head, runEnd);
            if (run > 0) {
                uint32_t& flatHead = band[FlatChain(s[q], run)];
                entry[kFlatLevel * size] = flatHead;
                flatHead = static_cast<uint32_t>(q);
            }
            column = column + 1 == st_.r ? 0 : column + 1;
        }
        column_ = column;
        runEnd_ = runEnd;
    }

    const Strip& st_;
    const uint8_t* ref_;
    int64_t bands_;
    int64_t window_;     // the positions that a window match reaches back
    uint64_t ringMask_;  // a position's ring index, in a ring of a power of two entries
    Buffer<uint32_t> bandHeads_;
    // For each chain, the position that follows each ring entry on it. A chain runs from newer
    // positions to older ones, so it is cut where a link leads out of the window, and entries never
    // leave their chains. The links of one chain lie together, as a walk follows one chain.
    Buffer<uint32_t> ring_;
    Buffer<DictSlot> dict_;
    Buffer<uint32_t> dictHeads_;
    BitWriter bits_;
    int64_t column_ = 0;  // the column of the next position to enter
    int64_t runEnd_ = 0;  // the end of the last run of equal bytes measured
    uint32_t write_ = 0;
    uint32_t fill_ = 0;
};

}  // namespace

int32_t HVDCBest(std::span<const uint8_t> strip, std::span<uint8_t> out, const uint8_t* reference, int32_t width,
                 int32_t rows, int32_t bypp, bool delta) {
    const Strip st{strip.data(), int64_t{width} * bypp, int64_t{width} * bypp * rows, bypp};
    BestEncoder encoder(st, delta ? reference : nullptr, out.data());
    return encoder.Run();
}

bool HVDUBest(std::span<const uint8_t> code, std::span<uint8_t> strip, int32_t width, int32_t rows, int32_t bypp) {
    const int64_t r = int64_t{width} * bypp;
    const int64_t end = r * rows;
    if (end <= 0 || static_cast<int64_t>(strip.size()) < end) return false;
    uint8_t* d = strip.data();
    DictEntry dict[kDictSize];
    uint32_t write = 0;
    BitReader in(code);
    int64_t pos = 0;
    auto copy = [&](int64_t from, int64_t n) {
        if (from < 0 || pos + n > end) return false;
        CopyForward(d + pos, d + from, n);
        pos += n;
        return true;
    };
    for (;;) {
        const uint32_t top = in.Get(2);
        if (in.Failed()) return false;
        if (top == 0b11) {
            const auto byte = static_cast<uint8_t>(in.Get(8));
            if (in.Failed() || pos >= end) return false;
            d[pos++] = byte;
        } else if (top != 0b00 || in.Get(1) == 1) {  // a 12-bit code: window match or dictionary
            const uint32_t value = top != 0b00 ? top << 10 | in.Get(10) : 1U << 9 | in.Get(9);
            if (value >= kWindowCode) {
                const uint32_t v = value - kWindowCode;
                const int64_t k = v / 64;
                const int64_t back = (k < 12 ? 64 + k * r : (k - 11) * r) - v % 64;
                const int64_t n = in.Count();
                const int64_t at = pos;
                if (in.Failed() || !copy(pos - back, n)) return false;
                dict[write] = DictEntry{kNone, kNone, static_cast<uint32_t>(n), static_cast<uint32_t>(at)};
                write = (write + 1) % kDictSize;
            } else {
                const DictEntry& e = dict[value - kDictCode];
                if (in.Failed() || e.length == 0 || !copy(e.pos, e.length)) return false;
            }
        } else if (in.Get(1) == 0) {  // 0000: run
            if (!DecodeRun(in, bypp, d, pos, end)) return false;
        } else if (in.Get(1) == 0) {  // 00010: row above
            const int64_t n = in.Get(7) + 2;
            if (in.Failed() || pos < r || !copy(pos - r, n)) return false;
        } else {  // 000110 short skip; 000111 long skip, or the end of a complete strip
            const Decoded step = DecodeSkip(in, in.Get(1) == 1, pos, end);
            if (step != Decoded::Go) return step == Decoded::End;
        }
        if (in.Failed()) return false;
    }
}

}  // namespace kiv
