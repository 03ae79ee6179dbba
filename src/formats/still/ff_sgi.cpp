/*
 * Converts between SGI files, which keep each channel as a separate plane with the bottom row
 * first, and the interleaved top-down rows of a Qimg. SGIDecode gathers one row of every channel
 * in a buffer, from verbatim planes or through SGIUnRLE_, and SGIPlanarToPixels_ weaves them into
 * pixels. SGIEncode goes the other way, pulling single planes out with SGIGetPlane_. Coded files
 * carry two tables behind the header, row starts and row lengths, both indexed by channel * height
 * + row. SGISetRLE sets the module-wide switch that SGISave reads.
 */
#include "formats/still/ff_sgi.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/ff_bounds.h"
#include "formats/still/img_file.h"
#include "formats/still/still_codec.h"
#include "foundation/errors.h"
#include "foundation/memory.h"
#include "media/image.h"

namespace kiv {

namespace {

// Anything but 0 selects coded output.
int32_t rleOutput = -1;

constexpr size_t kNameBytes = 80;
// Runs and literals share a 7-bit count, in which 0 ends the row, so both limits must stay between
// 1 and 127.
constexpr size_t kMaxRun = 126;
constexpr size_t kMaxLiteral = 125;
constexpr uint8_t kLiteralBit = 0x80;
constexpr uint8_t kCountMask = 0x7F;
// The header stores width and height in 16 bits.
constexpr int64_t kMaxSide = 0xFFFF;

// Which bytes of an image pixel each channel fills: red, green, blue and alpha of B, G, R, A
// pixels; grey with alpha fills blue, green and red with the grey.
struct ChannelLayout {
    int32_t bypp;
    std::array<uint32_t, 4> targets;  // bit i set: the channel goes to byte i
};

// Grey with alpha has no two-byte pixel in the image, so it widens to four bytes. The default case
// stands for four channels; SGIDecode refuses counts outside 1 to 4 before it asks.
ChannelLayout LayoutOf(uint16_t channels) {
    switch (channels) {
        case 1: return {1, {0b0001}};
        case 2: return {4, {0b0111, 0b1000}};
        case 3: return {3, {0b0100, 0b0010, 0b0001}};
        default: return {4, {0b0100, 0b0010, 0b0001, 0b1000}};
    }
}

// The channels of a pixel in file order, red, green, blue, alpha.
constexpr std::array<size_t, 4> kChannelByte = {2, 1, 0, 3};

// The planes lie back to back, each as long as the row has pixels. With two channels and 3 pixels,
// pixel 1 takes planes[1] for blue, green and red and planes[4] for alpha.
void SGIPlanarToPixels_(const ChannelLayout& layout, std::span<const uint8_t> planes, size_t zsize,
                        std::span<uint8_t> row) {
    const size_t count = row.size() / static_cast<size_t>(layout.bypp);
    for (size_t z = 0; z < zsize; ++z) {
        const uint8_t* plane = planes.data() + z * count;
        for (size_t byte = 0; byte < static_cast<size_t>(layout.bypp); ++byte) {
            if ((layout.targets[z] >> byte & 1) == 0) continue;
            for (size_t x = 0; x < count; ++x) row[x * static_cast<size_t>(layout.bypp) + byte] = plane[x];
        }
    }
}

// The caller passes a span that already starts at the wanted channel's byte: for red in 24-bit
// pixels it starts at 2 and the bytes 2, 5, 8 are taken.
void SGIGetPlane_(size_t stride, std::span<const uint8_t> src, std::span<uint8_t> dst) {
    for (size_t x = 0; x < dst.size(); ++x) dst[x] = src[x * stride];
}

std::span<const uint8_t> FileSpan_(std::span<const uint8_t> bytes, uint64_t offset, uint64_t count) {
    // Comparing with the bytes left, instead of adding offset and count, can't overflow. In a file
    // of 600 bytes, offset 590 with count 20 fails because 20 exceeds 10.
    if (offset > bytes.size() || count > bytes.size() - offset) SetError(FileError::CannotRead);
    return bytes.subspan(static_cast<size_t>(offset), static_cast<size_t>(count));
}

// Width and height are narrowed to 16 bits, so SGIEncode checks the range before calling this.
void WriteHeader_(const Qimg& img, bool rle, ByteWriter& out) {
    out.U16BE(sgi::kMagic);
    out.U8(rle ? 1 : 0);
    out.U8(1);
    // Three dimensions, so that a reader takes the channel count as written and does not reduce it
    // to 1.
    out.U16BE(3);
    out.U16BE(static_cast<uint16_t>(img.width));
    out.U16BE(static_cast<uint16_t>(img.height));
    out.U16BE(static_cast<uint16_t>(img.bypp));
    out.U32BE(0);
    out.U32BE(255);
    out.Fill(4 + kNameBytes, 0);
    out.U32BE(0);
    // The fields above add up to 108 bytes; zeros bring the header to 512, where the tables or
    // planes begin.
    out.Fill(sgi::kHeaderSize - sgi::kHeaderFields, 0);
}

}  // namespace

void SGIReadHeader_(std::span<const uint8_t> bytes, SGIFile& file) {
    Monitored("FF_SGI.SGIReadHeader_", [&] {
        // The reset below would lose the size that the caller has already stored.
        const int64_t fileSize = file.fileSize;
        file = SGIFile{};
        file.fileSize = fileSize;
        ByteReader in(bytes, FileError::CannotRead);
        file.magic = in.U16BE();
        if (file.magic != sgi::kMagic) SetError(ImageError::InvalidFormat);
        file.storage = in.U8();
        file.bytesPerChannel = in.U8();
        file.dimension = in.U16BE();
        file.xsize = in.U16BE();
        file.ysize = in.U16BE();
        file.zsize = in.U16BE();
        file.minimum = in.U32BE();
        file.maximum = in.U32BE();
        in.Skip(4 + kNameBytes);
        file.colourMap = in.U32BE();
        // The dimension overrules the stored sizes: a file of dimension 2 has one channel even if
        // its channel field says 3. An unknown dimension gets 0 channels, which fails the readable
        // test.
        switch (file.dimension) {
            case 1: file.ysize = 1; [[fallthrough]];
            case 2: file.zsize = 1; break;
            case 3: break;
            default: file.zsize = 0;
        }
        // An unreadable variant is not an error at this point, so SGIInfo can still report its
        // size.
        file.readable =
            file.bytesPerChannel == 1 && file.storage <= 1 && file.zsize >= 1 && file.zsize <= 4 && file.colourMap == 0;
    });
}

// Decodes packets until a zero count, the end of the input or a full row. The bytes 0x83, 1, 2, 3,
// 5, 9, 0 give 1, 2, 3 and five nines, and the result is 8.
size_t SGIUnRLE_(std::span<uint8_t> dst, std::span<const uint8_t> src) {
    size_t i = 0;
    size_t o = 0;
    while (i < src.size() && o < dst.size()) {
        const uint8_t c = src[i++];
        const size_t n = std::min<size_t>(c & kCountMask, dst.size() - o);
        // There is room in the output here, so n is 0 just when the count bits are.
        if (n == 0) break;
        if ((c & kLiteralBit) != 0) {
            const size_t copied = std::min(n, src.size() - i);
            std::memcpy(dst.data() + o, src.data() + i, copied);
            i += copied;
            o += copied;
        } else {
            if (i >= src.size()) break;
            std::memset(dst.data() + o, src[i++], n);
            o += n;
        }
    }
    return o;
}

// Collects single bytes into a literal until a run of two or more appears. The row 1, 2, 7, 7, 7
// becomes 0x82, 1, 2, then 3, 7, then 0.
void SGIRLE_(std::span<const uint8_t> src, ByteWriter& out) {
    size_t literalStart = 0;
    size_t literalCount = 0;
    const auto flushLiteral = [&] {
        if (literalCount == 0) return;
        out.U8(static_cast<uint8_t>(kLiteralBit | literalCount));
        out.Bytes(src.subspan(literalStart, literalCount));
        literalCount = 0;
    };
    size_t i = 0;
    while (i < src.size()) {
        size_t j = i + 1;
        while (j < src.size() && src[j] == src[i] && j - i < kMaxRun) ++j;
        if (j - i >= 2) {
            // The pending literal precedes the run in the row, so it must go out first.
            flushLiteral();
            out.U8(static_cast<uint8_t>(j - i));
            out.U8(src[i]);
        } else {
            // A run flushes the literal, so the collected bytes are always adjacent in the source
            // and one start position is enough.
            if (literalCount == 0) literalStart = i;
            if (++literalCount == kMaxLiteral) flushLiteral();
        }
        i = j;
    }
    flushLiteral();
    out.U8(0);
}

void SGIDecode(std::span<const uint8_t> bytes, Qimg& result) {
    Monitored("FF_SGI.SGIDecode", [&] {
        SGIFile file;
        file.fileSize = static_cast<int64_t>(bytes.size());
        SGIReadHeader_(bytes, file);
        if (!file.readable) SetError(ImageError::NotSupported);
        const ChannelLayout layout = LayoutOf(file.zsize);
        FFCheckFrame(file.xsize, file.ysize, layout.bypp);
        const size_t x = file.xsize;
        const size_t y = file.ysize;
        const size_t z = file.zsize;
        const bool rle = file.storage == 1;
        // Everything but the coded rows must lie in the file before anything is allocated. Rows
        // may share their code, but the file holds the code of one row at least: a run of at most
        // 127 bytes in two.
        const size_t before = sgi::kHeaderSize + (rle ? 8 * y * z : x * y * z);
        // Called for its check alone. It also ensures that the file size less the tables, used
        // next, is not negative. A coded RGB image 50 rows high has 8 * 50 * 3 = 1200 bytes of
        // tables.
        FileSpan_(bytes, sgi::kHeaderSize, before - sgi::kHeaderSize);
        if (rle && !FFDescribable(file.xsize, 1, 1, static_cast<int64_t>(bytes.size() - before), {127, 2}))
            SetError(FileError::CannotRead);
        Image decoded;
        Qimg& img = *decoded;
        _imgalloc_(img, file.xsize, file.ysize, 8 * layout.bypp, 3030, "FF_SGI.SGILoad.img");
        Buffer<uint8_t> planes(static_cast<int64_t>(x * z), 3031, "FF_SGI.SGILoad.rowbuf");
        // The reader starts behind the header, so table seeks count from the first table.
        ByteReader tables(bytes.subspan(sgi::kHeaderSize), FileError::CannotRead);
        for (size_t row = 0; row < y; ++row) {
            for (size_t channel = 0; channel < z; ++channel) {
                const std::span<uint8_t> plane = planes.span().subspan(channel * x, x);
                if (!rle) {
                    // Verbatim data holds one whole channel after another, so a row's channels are
                    // height * width bytes apart.
                    std::ranges::copy(FileSpan_(bytes, sgi::kHeaderSize + (channel * y + row) * x, x), plane.begin());
                    continue;
                }
                // With 50 rows and 3 channels, row 2 of channel 1 is entry 52: its start is at 208
                // and its length at (150 + 52) * 4 = 808.
                tables.Seek((channel * y + row) * 4);
                const uint32_t start = tables.U32BE();
                tables.Seek((y * z + channel * y + row) * 4);
                const uint32_t length = tables.U32BE();
                // The buffer still holds the previous row, which would show through where a coded
                // row is too short.
                std::ranges::fill(plane, 0);
                SGIUnRLE_(plane, FileSpan_(bytes, start, length));
            }
            // Row 0 of the file is the bottom row of the image.
            SGIPlanarToPixels_(layout, planes.span(), z, ImgRow(img, static_cast<int32_t>(y - 1 - row)));
        }
        // One channel gives an 8-bit image, whose values need a grey ramp to look up.
        if (z == 1) SetGrayPalette(img.pal);
        ImgReplace(result, decoded);
    });
}

void SGIEncode(const Qimg& img, bool rle, ByteWriter& out) {
    Monitored("FF_SGI.SGIEncode", [&] {
        if (img.bpp != 24 && img.bpp != 32) SetError(ImageError::NotSupported);
        if (img.width > kMaxSide || img.height > kMaxSide) SetError(GeneralError::OutOfRange);
        WriteHeader_(img, rle, out);
        const auto x = static_cast<size_t>(img.width);
        const auto y = static_cast<size_t>(img.height);
        const auto z = static_cast<size_t>(img.bypp);
        const size_t tables = out.Size();
        // Reserves both tables, since the row positions are known only after coding.
        if (rle) out.Fill(8 * y * z, 0);
        Buffer<uint8_t> plane(static_cast<int64_t>(x), 3032, "FF_SGI.SGISave.plane");
        // Channels form the outer loop because verbatim planes must follow one another whole.
        for (size_t channel = 0; channel < z; ++channel) {
            for (size_t row = 0; row < y; ++row) {
                const auto pixels = ImgRow(img, static_cast<int32_t>(y - 1 - row));
                SGIGetPlane_(z, pixels.subspan(kChannelByte[channel]), plane.span());
                if (!rle) {
                    out.Bytes(plane.span());
                    continue;
                }
                // Offsets in the table count from the start of the file, so the writer must be
                // empty when SGIEncode begins.
                const size_t start = out.Size();
                SGIRLE_(plane.span(), out);
                const size_t entry = channel * y + row;
                out.PatchU32BE(tables + 4 * entry, static_cast<uint32_t>(start));
                out.PatchU32BE(tables + 4 * (y * z + entry), static_cast<uint32_t>(out.Size() - start));
            }
        }
    });
}

void SGIOpen_(SGIFile& file, const std::string& name) {
    Monitored("FF_SGI.SGIOpen_", [&] {
        FileBytes bytes;
        // The fields in use end at byte 108, so the reserved tail is not requested.
        bytes.Read(name, sgi::kHeaderFields);
        file.fileSize = bytes.FileSize();
        SGIReadHeader_(bytes.Bytes(), file);
    });
}

void SGILoad(const std::string& name, Qimg& img) {
    Monitored("FF_SGI.SGILoad", [&] { LoadDecoded(name, img, SGIDecode); });
}

void SGISave(const std::string& name, const Qimg& img) {
    Monitored("FF_SGI.SGISave", [&] {
        SaveEncoded(format_id::kSgi, name, img,
                    [](const Qimg& prepared, ByteWriter& out) { SGIEncode(prepared, rleOutput != 0, out); });
    });
}

void SGIInfo(const std::string& name, FFInfoRec& info) {
    Monitored("FF_SGI.SGIInfo", [&] {
        SGIFile file;
        SGIOpen_(file, name);
        // Grey with alpha loads as 32 bits.
        const int32_t channels = file.zsize == 2 ? 4 : file.zsize;
        // Two bytes per channel are reported as such, 48 bits for RGB, although SGIDecode does not
        // read them.
        SetStillInfo(info, file.fileSize, file.xsize, file.ysize, channels, channels * file.bytesPerChannel * 8,
                     file.storage == 1 ? kRleText : "", file.readable);
    });
}

void SGISetRLE(int32_t value) { rleOutput = value; }

}  // namespace kiv
