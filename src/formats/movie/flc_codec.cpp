/*
 * Converts between FLIC chunk data and pixels or palette entries. A decoder pulls bytes from a
 * ChunkReader, asking Has before it reads, and writes through a FrameWriter, whose cursor is
 * checked when bytes are stored. The two encoders work row by row through RowPackets, which
 * reserves a count byte, appends packets and fills the count in at the end. They return false as
 * soon as the output grows past the limit. The sign of a packet count means opposite things in
 * BYTE_RUN and in the delta chunks, so each decoder and encoder must keep to its own convention.
 */
#include "formats/movie/flc_codec.h"

#include <algorithm>
#include <cstring>

#include "formats/movie/code_limit.h"
#include "foundation/errors.h"

namespace kiv {
namespace {

// The count is a signed byte, so 127 is the longest packet that can be written with either sign.
constexpr int32_t kMaxPacket = 127;
constexpr int32_t kMaxSkip = 255;

// Writes into the frame as one run of bytes; a write outside it is a decoding failure.
class FrameWriter {
public:
    // The bounds come from width and height, not from the span, so pixels must hold at least width
    // x height bytes. The product is taken in 64 bits so that it cannot overflow.
    explicit FrameWriter(FlcFrame f) : f_(f), size_(static_cast<int64_t>(f.width) * f.height) {}

    void Line(int64_t y) { pos_ = y * f_.width; }
    // The cursor may leave the frame here; only the next write checks it, so a skip with nothing
    // after it does no harm.
    void Skip(int64_t n) { pos_ += n; }
    void Copy(std::span<const uint8_t> bytes) {
        Check(static_cast<int64_t>(bytes.size()));
        std::memcpy(f_.pixels.data() + pos_, bytes.data(), bytes.size());
        pos_ += static_cast<int64_t>(bytes.size());
    }
    void Fill(int64_t n, uint8_t value) {
        Check(n);
        std::memset(f_.pixels.data() + pos_, value, static_cast<size_t>(n));
        pos_ += n;
    }
    void Words(int64_t n, uint8_t lo, uint8_t hi) {
        Check(2 * n);
        for (int64_t i = 0; i < n; ++i, pos_ += 2) {
            f_.pixels[static_cast<size_t>(pos_)] = lo;
            f_.pixels[static_cast<size_t>(pos_ + 1)] = hi;
        }
    }
    // Stores one byte at an absolute position and leaves the cursor alone.
    void Put(int64_t at, uint8_t value) {
        if (at < 0 || at >= size_) SetError(MovieError::CannotDecompress);
        f_.pixels[static_cast<size_t>(at)] = value;
    }
    int64_t Pos() const { return pos_; }
    int32_t Width() const { return f_.width; }
    int32_t Height() const { return f_.height; }

private:
    // A length of zero still fails when an earlier skip has moved the cursor beyond the frame.
    void Check(int64_t n) const {
        if (pos_ < 0 || n < 0 || pos_ + n > size_) SetError(MovieError::CannotDecompress);
    }

    FlcFrame f_;
    int64_t size_;
    int64_t pos_ = 0;
};

// A reader that reports the end of the data instead of failing: the decoders stop there.
class ChunkReader {
public:
    explicit ChunkReader(std::span<const uint8_t> data) : data_(data) {}
    // The reads below check nothing themselves. As long as each follows a Has for its size, pos_
    // stays within the data and this subtraction cannot wrap.
    bool Has(size_t n) const { return data_.size() - pos_ >= n; }
    uint8_t U8() { return data_[pos_++]; }
    int8_t S8() { return static_cast<int8_t>(data_[pos_++]); }
    uint16_t U16() {
        const auto v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    std::span<const uint8_t> Bytes(size_t n) {
        const auto bytes = data_.subspan(pos_, n);
        pos_ += n;
        return bytes;
    }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

// A count of zero or more repeats the next byte; a negative one copies that many literal bytes.
void DecodeByteRun(ChunkReader& in, FrameWriter& out) {
    for (int32_t y = 0; y < out.Height(); ++y) {
        out.Line(y);
        if (!in.Has(1)) return;
        in.U8();  // the packet count: lines are filled by their width
        const int64_t end = out.Pos() + out.Width();
        // A packet may run past the row's end. The surplus lands in the next row, which then
        // starts again at its own first byte; after the last row it fails the writer's check.
        while (out.Pos() < end) {
            if (!in.Has(1)) return;
            const int8_t count = in.S8();
            if (count >= 0) {
                if (!in.Has(1)) return;
                out.Fill(count, in.U8());
            } else {
                // The negation is done in int, so a count of -128 gives 128.
                if (!in.Has(static_cast<size_t>(-count))) return;
                out.Copy(in.Bytes(static_cast<size_t>(-count)));
            }
        }
    }
}

// Here a positive count copies literals and a negative one repeats a byte, the reverse of
// BYTE_RUN. Rows outside the coded range keep the previous frame's pixels.
void DecodeDeltaFli(ChunkReader& in, FrameWriter& out) {
    if (!in.Has(4)) return;
    const int32_t first = in.U16();
    const int32_t lines = in.U16();
    for (int32_t y = first; y < first + lines && y < out.Height(); ++y) {
        out.Line(y);
        if (!in.Has(1)) return;
        for (int32_t packets = in.U8(); packets > 0; --packets) {
            if (!in.Has(2)) return;
            out.Skip(in.U8());
            const int8_t count = in.S8();
            if (count >= 0) {
                if (!in.Has(static_cast<size_t>(count))) return;
                out.Copy(in.Bytes(static_cast<size_t>(count)));
            } else {
                if (!in.Has(1)) return;
                out.Fill(-count, in.U8());
            }
        }
    }
}

// Line words: bits 15-14 set skip lines (a skip of the frame's height or more is passed over), 10
// gives the line's last pixel in the low byte, 00 is the packet count.
void DecodeDeltaFlc(ChunkReader& in, FrameWriter& out) {
    if (!in.Has(2)) return;
    int32_t lines = in.U16();
    // Only lines with a packet count use up lines; skipped ones advance y alone.
    for (int32_t y = 0; lines > 0 && y < out.Height(); --lines, ++y) {
        int32_t packets = 0;
        for (;;) {
            if (!in.Has(2)) return;
            const uint16_t word = in.U16();
            if ((word & 0xC000) == 0xC000) {
                // The word is a negative 16-bit number: 0xFFFD gives 0x10000 - 0xFFFD, a skip of 3
                // lines.
                if (0x10000 - word < out.Height()) y += 0x10000 - word;
            } else if ((word & 0xC000) == 0x8000) {
                out.Put(static_cast<int64_t>(y) * out.Width() + out.Width() - 1, static_cast<uint8_t>(word));
            } else {
                packets = word;
                break;
            }
            // A skip can carry y past the last line, so this must come before the next word is
            // used or the cursor is set.
            if (y >= out.Height()) return;
        }
        out.Line(y);
        for (; packets > 0; --packets) {
            if (!in.Has(2)) return;
            out.Skip(in.U8());
            const int8_t count = in.S8();
            if (count >= 0) {
                // Counts are in 16-bit words, so a count of 5 takes 10 bytes.
                if (!in.Has(2 * static_cast<size_t>(count))) return;
                out.Copy(in.Bytes(2 * static_cast<size_t>(count)));
            } else {
                if (!in.Has(2)) return;
                const uint8_t lo = in.U8();
                out.Words(-count, lo, in.U8());
            }
        }
    }
}

// The packets of one row, after the row's count byte. DELTA_FLI packets start with a skip
// byte; BYTE_RUN packets have none. Counts are signed: the caller gives the sign of each kind.
class RowPackets {
public:
    // countPos_ is taken before the placeholder is written, so it is the placeholder's own
    // position.
    RowPackets(ByteWriter& out, bool skips) : out_(out), skips_(skips), countPos_(out.Size()) { out_.U8(0); }

    void Run(uint8_t skip, int32_t count, uint8_t value) {
        Head(skip, count);
        out_.U8(value);
        literalOpen_ = false;
    }
    // A packet that only skips.
    void Empty(uint8_t skip) {
        Head(skip, 0);
        literalOpen_ = false;
    }
    // Adds to the open literal packet, or opens one; sign is the sign of literal counts.
    void Literal(uint8_t skip, uint8_t value, int32_t sign) {
        // The skip is written only when a packet opens. A caller with a new skip must close the
        // open literal first, or the skip is lost.
        if (!literalOpen_ || literalCount_ == kMaxPacket) {
            Head(skip, 0);
            literalPos_ = out_.Size() - 1;
            literalCount_ = 0;
            literalOpen_ = true;
        }
        out_.U8(value);
        ++literalCount_;
        // Patching after each byte keeps the packet complete at any moment. Three literals with
        // sign -1 leave 0xFD in the count byte.
        out_.PatchU8(literalPos_, static_cast<uint8_t>(sign * literalCount_));
    }
    void EndLiteral() { literalOpen_ = false; }
    int32_t Packets() const { return packets_; }
    // Writes the packet count into the row's count byte, modulo 256.
    void Finish() { out_.PatchU8(countPos_, static_cast<uint8_t>(packets_ & 0xFF)); }

private:
    void Head(uint8_t skip, int32_t count) {
        if (skips_) out_.U8(skip);
        out_.U8(static_cast<uint8_t>(count));
        ++packets_;
    }

    ByteWriter& out_;
    bool skips_;
    size_t countPos_;
    size_t literalPos_ = 0;
    int32_t literalCount_ = 0;
    int32_t packets_ = 0;
    bool literalOpen_ = false;
};

}  // namespace

void FLCGetPal_(std::span<const uint8_t> data, uint16_t type, uint8_t* pal) {
    // COLOR_64 components run from 0 to 63, so 63 becomes 252.
    const int scale = type == flc_chunk::kColor64 ? 4 : 1;
    ChunkReader in(data);
    if (!in.Has(2)) return;
    int32_t index = 0;
    for (int32_t packets = in.U16(); packets > 0 && in.Has(2); --packets) {
        // The index carries on from the end of the previous packet; entries that are passed over
        // keep their values.
        index += in.U8();
        int32_t count = in.U8();
        // A byte cannot hold 256, so 0 stands for a full palette.
        if (count == 0) count = 256;
        for (; count > 0 && index < 256 && in.Has(3); --count, ++index) {
            const uint8_t r = in.U8();
            const uint8_t g = in.U8();
            const uint8_t b = in.U8();
            uint8_t* entry = pal + static_cast<size_t>(3 * index);
            entry[0] = static_cast<uint8_t>(b * scale);
            entry[1] = static_cast<uint8_t>(g * scale);
            entry[2] = static_cast<uint8_t>(r * scale);
        }
    }
}

// Chunks of other types leave the frame as it is.
void FLCunCmps_(std::span<const uint8_t> data, uint16_t type, FlcFrame frame) {
    ChunkReader in(data);
    FrameWriter out(frame);
    if (type == flc_chunk::kByteRun)
        DecodeByteRun(in, out);
    else if (type == flc_chunk::kDeltaFli)
        DecodeDeltaFli(in, out);
    else if (type == flc_chunk::kDeltaFlc)
        DecodeDeltaFlc(in, out);
}

// Holds back one pending byte and its run length until a different byte shows how to code it. The
// row 5 5 5 7 8 becomes the count 2, the run 03 05 and the literals FE 07 08. The width must be at
// least 1, as each row's first byte is read unconditionally.
bool FLCCmpsRLE_(std::span<const uint8_t> pixels, int32_t width, int32_t height, ByteWriter& out) {
    const int64_t limit = CodeLimit(int64_t{width} * height);
    for (int32_t y = 0; y < height; ++y) {
        RowPackets row(out, false);
        const uint8_t* b = pixels.data() + static_cast<size_t>(y) * width;
        uint8_t pending = b[0];
        int32_t run = 1;  // pending bytes; 0 when none is pending
        auto flush = [&] {
            if (run >= 2)
                row.Run(0, run, pending);
            else if (run == 1)
                row.Literal(0, pending, -1);
        };
        for (int32_t x = 1; x < width; ++x) {
            if (run > 0 && b[x] == pending) {
                row.EndLiteral();
                if (++run == kMaxPacket) {
                    row.Run(0, run, pending);
                    // With nothing pending, the next byte starts afresh even if it is equal: 130
                    // equal bytes give runs of 127 and 3.
                    run = 0;
                }
                continue;
            }
            flush();
            pending = b[x];
            run = 1;
        }
        flush();
        row.Finish();
        if (static_cast<int64_t>(out.Size()) > limit) return false;
    }
    return true;
}

// Codes each changed row as skips, runs and literals against the previous frame. The output must
// be empty on entry, because the header is patched at offsets 0 and 2.
bool FLICmpsDiff_(std::span<const uint8_t> pixels, std::span<const uint8_t> previous, int32_t width, int32_t height,
                  ByteWriter& out) {
    const int64_t limit = CodeLimit(int64_t{width} * height);
    // Room for the first changed line and the line count, known only at the end.
    out.U16LE(0);
    out.U16LE(0);
    int32_t first = -1;
    int32_t lines = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* cur = pixels.data() + static_cast<size_t>(y) * width;
        const uint8_t* prev = previous.data() + static_cast<size_t>(y) * width;
        if (std::memcmp(cur, prev, static_cast<size_t>(width)) == 0) {
            if (first >= 0) out.U8(0);  // a line without packets, counted only if a change follows
            if (static_cast<int64_t>(out.Size()) > limit) return false;
            continue;
        }
        if (first < 0) first = y;
        // Grows with each changed row, so it spans the unchanged ones between: changes in rows 5
        // and 8 give 8 - 5 + 1 = 4 lines.
        lines = y - first + 1;
        RowPackets row(out, true);
        int32_t skip = 0;
        for (int32_t x = 0; x < width;) {
            const int32_t left = width - x;
            // A skip is held until the packet after it is written. It stops at least one byte
            // before the row's end, so there is always a packet to carry it. With 300 equal bytes
            // before a change, 255 go out as an empty packet and 45 stay pending.
            if (cur[x] == prev[x] && left > 2) {
                // A skip longer than its byte holds goes out as a packet of its own.
                if (skip > 0) row.Empty(static_cast<uint8_t>(skip));
                int32_t n = 0;
                while (n < std::min(kMaxSkip, left - 1) && cur[x + n] == prev[x + n]) ++n;
                skip = n;
                x += n;
                // Forces the next literal to open a packet, which carries the skip.
                row.EndLiteral();
                continue;
            }
            if (left >= 3 && cur[x] == cur[x + 1]) {
                int32_t n = 1;
                while (n < std::min(kMaxPacket, left) && cur[x + n] == cur[x]) ++n;
                // A run is chosen by the current row alone and may cover unchanged pixels, which
                // it rewrites with their own value. Four bytes of 9 after a skip of 2 are 02 FC
                // 09.
                row.Run(static_cast<uint8_t>(skip), -n, cur[x]);
                x += n;
            } else {
                row.Literal(static_cast<uint8_t>(skip), cur[x], 1);
                ++x;
            }
            skip = 0;
        }
        // DELTA_FLI decoding relies on this count, so it must not wrap as it may in BYTE_RUN.
        if (row.Packets() > 255) return false;
        row.Finish();
        if (static_cast<int64_t>(out.Size()) > limit) return false;
    }
    // Without any change the header holds the height and 0 lines, and decoding touches no row.
    if (first < 0) first = height;
    out.PatchU16LE(0, static_cast<uint16_t>(first));
    out.PatchU16LE(2, static_cast<uint16_t>(lines));
    return true;
}

}  // namespace kiv
