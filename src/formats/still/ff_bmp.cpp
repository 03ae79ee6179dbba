/*
 * Reads and writes bitmaps through the shared ImgFile record. Open resets the record, lets
 * ReadHeader take the raw header fields and lets Classify decide whether the variant decodes and
 * to which depth. DIBLoad_ then either decodes a run-length body or reads the stored rows and
 * widens them in place, with Unpack for 1 and 4 bits and Remap for unusual masks. What the shared
 * record has no place for travels in BmpLayout. DIBSave_ goes the other way and writes
 * uncompressed files with a 40-byte header.
 */
#include "formats/still/ff_bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "formats/ff_basic.h"
#include "foundation/bytes.h"
#include "foundation/errors.h"

namespace kiv {
namespace {

constexpr int64_t kFileHeaderBytes = 14;
constexpr int64_t kOs2HeaderBytes = 12;
constexpr int64_t kInfoHeaderBytes = 40;
constexpr int64_t kMaskBytes = 16;  // red, green, blue and alpha masks after the 40-byte header

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kBitFields = 3, kAlphaBitFields = 6 };

// The layout of a pixel's channels: blue, green, red, alpha.
using Masks = std::array<uint32_t, 4>;
constexpr Masks k555 = {0x001F, 0x03E0, 0x7C00, 0};
constexpr Masks k565 = {0x001F, 0x07E0, 0xF800, 0};
constexpr Masks k888 = {0x0000FF, 0x00FF00, 0xFF0000, 0};

// What the opener learns beyond the shared record.
struct BmpLayout {
    int32_t fileBits = 0;  // bits per stored pixel
    uint32_t compression = kRgb;
    Masks masks{};
    bool remap = false;  // the pixels go through their masks into 24 or 32 bits
};

BmpLayout ReadHeader(ImgFile& f) {
    BmpLayout layout;
    // Enough for the largest header part read here, 14 + 40 + 16 = 70 bytes, but no more than a
    // tiny file holds.
    const int64_t headBytes = std::min<int64_t>(f.fileSize, kFileHeaderBytes + kInfoHeaderBytes + kMaskBytes);
    const Buffer<uint8_t> head = ImgFileRead(f, 0, headBytes, "ConForm.DIBOpen_.header");
    ByteReader r(head.span(), FileError::CannotRead);
    if (r.U8() != 'B' || r.U8() != 'M') SetError(ImageError::InvalidFormat);
    r.Skip(8);  // file size, reserved
    f.dataOffset = r.U32LE();
    const int64_t headerSize = r.U32LE();
    f.os2 = headerSize == kOs2HeaderBytes;
    int64_t height = 0;
    if (f.os2) {
        f.width = r.U16LE();
        height = r.U16LE();
        r.Skip(2);
        layout.fileBits = r.U16LE();
    } else if (headerSize >= kInfoHeaderBytes) {
        f.width = r.I32LE();
        height = r.I32LE();
        r.Skip(2);
        layout.fileBits = r.U16LE();
        layout.compression = r.U32LE();
        if (layout.compression == kBitFields || layout.compression == kAlphaBitFields) {
            // The masks start at byte 54 both behind a 40-byte header and inside the longer ones,
            // which have the same first 40 bytes.
            r.Seek(kFileHeaderBytes + kInfoHeaderBytes);
            // The file stores red, green, blue, while the array is indexed blue, green, red.
            for (int c : {2, 1, 0}) layout.masks[static_cast<size_t>(c)] = r.U32LE();
            // A 40-byte header with plain bit fields has three masks; a fourth read there would
            // take palette or pixel bytes for an alpha mask.
            if (layout.compression == kAlphaBitFields || headerSize > kInfoHeaderBytes) layout.masks[3] = r.U32LE();
        }
    } else {
        // fileBits is still 0, a depth that Classify does not know, so the file becomes
        // unsupported without an error.
        return layout;  // an unknown header: not readable
    }
    // A negative height stores the rows from the top down.
    f.bottomUp = height > 0;
    // Negating -2147483648 would not fit 32 bits, so the height is first limited to -2147483647.
    f.height =
        static_cast<int32_t>(height < 0 ? -std::max<int64_t>(height, -std::numeric_limits<int32_t>::max()) : height);
    f.palOffset = kFileHeaderBytes + headerSize;
    // The palette is what lies between header and pixels: a data offset of 1078 with a 40-byte
    // header leaves 1024 bytes. An offset inside the header gives 0, and the upper limit is 256
    // entries of 3 or 4 bytes.
    f.palBytes = std::clamp<int64_t>(f.dataOffset - headerSize - kFileHeaderBytes, 0, f.os2 ? 768 : 1024);
    return layout;
}

// Which variants decode, and to which depth.
void Classify(ImgFile& f, BmpLayout& layout) {
    const int32_t bits = layout.fileBits;
    bool known = false;
    switch (layout.compression) {
        case kRgb:
            known = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
            if (bits == 16) layout.masks = k555;
            if (bits == 32) layout.masks = k888;
            break;
        case kRle8:
            known = bits == 8;
            f.compressed = true;
            break;
        case kBitFields:
        case kAlphaBitFields: {
            known = bits == 16 || bits == 32;
            // Alpha is left out of the comparison, so a standard colour layout is read directly
            // even if the file also names an alpha mask.
            const Masks colour = {layout.masks[0], layout.masks[1], layout.masks[2], 0};
            layout.remap = !(bits == 16 && (colour == k555 || colour == k565)) && !(bits == 32 && colour == k888);
            break;
        }
        default: break;
    }
    // Both layouts take two bytes; the six-bit green mask tells 16 from 15.
    if (bits == 16 && !layout.remap)
        f.bpp = layout.masks[1] == k565[1] ? 16 : 15;
    else if (bits <= 8)
        f.bpp = 8;
    else if (layout.remap)
        f.bpp = bits == 32 ? 32 : 24;
    else
        f.bpp = bits;
    f.bypp = BytesPerPixel(f.bpp);
    // Stored bytes of a row without its padding, rounded up: 3 pixels of 4 bits are 12 bits, hence
    // 2 bytes.
    f.lineBytes = (int64_t{f.width} * bits + 7) / 8;
    f.supported = known && f.width >= 1 && f.height >= 1;
}

void ReadPalette(const ImgFile& f, Qimg& img) {
    const Buffer<uint8_t> pal = ImgFileRead(f, f.palOffset, f.palBytes, "ConForm.DIBLoad_.pal");
    const int64_t entryBytes = f.os2 ? 3 : 4;
    // Entries are blue, green, red, and the fourth byte of the longer form is dropped. A short
    // palette sets fewer entries: 64 bytes of 4 each give 16.
    for (int64_t i = 0; i < 256 && (i + 1) * entryBytes <= f.palBytes; ++i)
        std::memcpy(img.pal + 3 * i, pal.data() + i * entryBytes, 3);
}

// 1- and 4-bit rows, read into the start of each row, become one byte per pixel, most significant
// bits first. Working from the row's end keeps the packed bytes not yet unpacked.
void Unpack(Qimg& img, int32_t bits) {
    const int32_t perByte = 8 / bits;
    const auto mask = static_cast<uint8_t>((1 << bits) - 1);
    for (int32_t y = 0; y < img.height; ++y) {
        uint8_t* row = ImgRow(img, y).data();
        for (int32_t x = img.width - 1; x >= 0; --x) {
            // With 4 bits, pixel 5 is in byte 2 with shift 0, the low half, and pixel 4 is in the
            // same byte with shift 4.
            const int shift = 8 - bits * (x % perByte + 1);
            row[x] = static_cast<uint8_t>((row[x / perByte] >> shift) & mask);
        }
    }
}

// A channel of a mask widened to 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
    // A missing mask gives 0, and must leave here because countr_zero would return 32, too large a
    // shift for the lines below.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask >> shift);
    const uint32_t value = (pixel & mask) >> shift;
    if (width >= 8) return static_cast<uint8_t>(value >> (width - 8));
    const uint32_t max = (1U << width) - 1;
    // Scales with rounding so that a full channel reaches 255: of 5 bits, 31 gives 255 and 16
    // gives (4080 + 15) / 31 = 132.
    return static_cast<uint8_t>((value * 255 + max / 2) / max);
}

// Pixels of other masks, read as stored pixels into the start of each row, go into 24 or 32 bits.
void Remap(Qimg& img, int32_t fileBits, const Masks& masks) {
    const int32_t fileBytes = fileBits / 8;
    for (int32_t y = 0; y < img.height; ++y) {
        uint8_t* row = ImgRow(img, y).data();
        // From the row's end: the output pixel is never narrower than the stored one.
        for (int32_t x = img.width - 1; x >= 0; --x) {
            const uint8_t* in = row + static_cast<size_t>(x) * fileBytes;
            uint32_t pixel = 0;
            // Assembles the little-endian pixel completely before any output byte is written, as
            // input and output may overlap.
            for (int32_t b = fileBytes - 1; b >= 0; --b) pixel = pixel << 8 | in[b];
            uint8_t* out = row + static_cast<size_t>(x) * img.bypp;
            for (int32_t c = 0; c < img.bypp; ++c) out[c] = Channel(pixel, masks[static_cast<size_t>(c)]);
        }
    }
}

// RLE8: (count, value) repeats value; count 0 escapes: 0 end of line, 1 end of bitmap, 2 a move
// by (dx, dy), 3 to 255 that many literal bytes padded to an even count. Pixels beyond the end of
// a row are dropped: encoders may run a row on into its padding.
void DecodeRle8(std::span<const uint8_t> body, Qimg& img, bool bottomUp) {
    int64_t x = 0;
    int64_t row = 0;  // stored row
    const auto put = [&](uint8_t value) {
        // x also counts the dropped pixels, so an overlong run stays in its row and never wraps
        // into the next.
        if (x < img.width) {
            const int64_t y = bottomUp ? img.height - 1 - row : row;
            img.data[y * img.width + x] = value;
        }
        ++x;
    };
    size_t pos = 0;
    // A move can take row past the image. This test comes before the next write, and row does not
    // change within a run, so put always gets a valid row.
    while (row < img.height && pos + 1 < body.size()) {
        const uint8_t count = body[pos];
        const uint8_t value = body[pos + 1];
        pos += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) put(value);
        } else if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (pos + 1 >= body.size()) return;
            x += body[pos];
            row += body[pos + 1];
            pos += 2;
        } else {
            for (int i = 0; i < value && pos < body.size(); ++i) put(body[pos++]);
            // An odd literal count has one padding byte: 3 literals occupy 4 bytes.
            pos += value % 2;
        }
    }
}

BmpLayout Open(ImgFile& f, const std::string& name) {
    f = ImgFile{};
    ImgFileOpen(f, name);
    BmpLayout layout = ReadHeader(f);
    Classify(f, layout);
    return layout;
}

}  // namespace

void DIBOpen_(ImgFile& f, const std::string& name) {
    Monitored("ConForm.DIBOpen_", [&] { Open(f, name); });
}

void DIBLoad_(const std::string& name, Qimg& img) {
    Monitored("ConForm.DIBLoad_", [&] {
        ImgFile f;
        const BmpLayout layout = Open(f, name);
        if (!f.supported) SetError(ImageError::NotSupported);
        // Rows are padded to a multiple of 4: 5 bytes need 3 more, and the outer remainder turns 4
        // into 0 for rows that already fit.
        const int64_t pad = (4 - f.lineBytes % 4) % 4;
        // Uncompressed rows have a size known in advance; a run-length body does not.
        if (!f.compressed) ImgFileCheckRows(f, pad);
        Image result;
        ImgFileAlloc(f, *result, f.bpp, "ConForm.DIBLoad_.img");
        if (f.bpp == 8) ReadPalette(f, *result);
        if (f.compressed) {
            const Buffer<uint8_t> body = ImgFileBody(f, 0);
            DecodeRle8(body.span(), *result, f.bottomUp);
        } else {
            ImgFileReadRows(f, *result, pad);
            // At most one of the two steps applies, since remapping is limited to 16 and 32 stored
            // bits.
            if (layout.fileBits < 8) Unpack(*result, layout.fileBits);
            if (layout.remap) Remap(*result, layout.fileBits, layout.masks);
        }
        ImgReplace(img, result);
    });
}

void DIBInfo(const std::string& name, FFInfoRec& info) {
    Monitored("ConForm.DIBInfo", [&] {
        ImgFile f;
        DIBOpen_(f, name);
        // No check of f.supported here, so a variant that cannot be decoded still gets its
        // description.
        ImgFileInfo(f, info, f.compressed, f.width >= 1 && f.height >= 1);
    });
}

void DIBSave_(const std::string& name, const Qimg& img) {
    Monitored("ConForm.DIBSave_", [&] {
        FFWriteInfo prepared;
        FFInit(format_id::kBmp, prepared, img, 1);
        // From here on the prepared image counts, not img, because its depth decides the header.
        const Qimg& src = prepared.image();
        const int64_t rowBytes = int64_t{src.width} * src.bypp;
        const int64_t pad = (4 - rowBytes % 4) % 4;
        const int64_t pixelBytes = (rowBytes + pad) * src.height;
        const int64_t paletteBytes = src.bpp == 8 ? 1024 : 0;
        const int64_t headerBytes = kFileHeaderBytes + kInfoHeaderBytes;
        // The header stores the file size in 32 bits. For 3 x 2 pixels of 8 bits it is 54 + 1024 +
        // 2 x (3 + 1) = 1086.
        if (headerBytes + paletteBytes + pixelBytes > std::numeric_limits<uint32_t>::max())
            SetError(GeneralError::OutOfRange);
        ByteWriter out(2021, "ConForm.DIBSave_.header");
        out.U8('B');
        out.U8('M');
        out.U32LE(static_cast<uint32_t>(headerBytes + paletteBytes + pixelBytes));
        out.U32LE(0);
        out.U32LE(static_cast<uint32_t>(headerBytes + paletteBytes));
        out.U32LE(static_cast<uint32_t>(kInfoHeaderBytes));
        out.U32LE(static_cast<uint32_t>(src.width));
        // A positive height announces the bottom row first.
        out.U32LE(static_cast<uint32_t>(src.height));
        out.U16LE(1);
        // 15-bit pixels are declared as 16, which without masks means the 5-5-5 layout, as in
        // Classify.
        out.U16LE(static_cast<uint16_t>(src.bpp == 15 ? 16 : 8 * src.bypp));
        out.U32LE(kRgb);
        out.U32LE(static_cast<uint32_t>(pixelBytes));
        out.U32LE(0);
        out.U32LE(0);
        out.U32LE(paletteBytes > 0 ? 256 : 0);
        out.U32LE(paletteBytes > 0 ? 256 : 0);
        for (int64_t i = 0; i < paletteBytes / 4; ++i) {
            out.Bytes(std::span(src.pal).subspan(static_cast<size_t>(3 * i), 3));
            out.U8(0);
        }
        // The target is created after the size check and the complete header, so a failure up to
        // here does not touch it.
        OpenFile file;
        ImgCreate(file, name);
        file.Write(out.Data());
        ImgWriteRows(file, src, pad);
        file.Close();
        FFDone(prepared);
    });
}

}  // namespace kiv
